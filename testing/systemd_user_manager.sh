# A systemd user manager of a test's own, on a machine whose PID 1 is not
# systemd (or is, but must not be disturbed). Sourced by bash.
#
#   um_dir=SCRATCH um_user=NAME um_tree=DESTDIR/usr/local
#   . testing/systemd_user_manager.sh
#   reason=$(um_cannot_start) && { echo "skipped: $reason"; exit 77; }
#   um_start || exit 1           # the manager runs; what it needs is made
#   um_systemctl start callbookd.service
#   um_journal callbookd.service # what the unit and the manager said of it
#   um_as_user COMMAND...        # a command as the manager's user, outside
#   um_stop                      # always, from the caller's EXIT trap
#
# What it sets up, as a booted systemd machine would have it (the manager
# and the units' sandboxes expect each):
#  - a cgroup of its own, um-PID.slice/user@UID.service, in the name=systemd
#    and the unified hierarchies (given to the user), which the starting
#    shell moves into: a manager takes the cgroup it starts in as its root
#    and moves every process it finds there, so it must never start in the
#    caller's;
#  - a private mount namespace (unshare -m) in which /sys/fs/cgroup is a
#    fresh tmpfs with just those two hierarchies bound back, so the manager
#    never sees the controller hierarchies or the processes in them; /run
#    is a directory of the scratch bound there (a mount point of its own:
#    the sandboxes' ProtectProc= and ProcSubset= mount over anything that is
#    not one), with /run/systemd/system (the mark of a machine booted with
#    systemd), the nodes under /run/systemd/inaccessible that the sandboxes
#    bind over what they hide, /run/systemd/unit-root (where a sandbox's
#    tree is put together: made by the system's own services, a user's
#    manager cannot make it), and /run/user/UID (0700, the user's);
#    UM_TREE is bound on /usr/local, where the manager looks for user units
#    (/usr/local/lib/systemd/user) and they name the programs; /home is a
#    tmpfs with the scratch's home (um_home) bound on /home/USER
#    (um_home_inside), where a sysop's home is: the units' PrivateTmp=
#    would hide a home under /tmp;
#  - a journald of its own, in the manager's cgroup before the manager,
#    volatile and forwarding nothing, its files under the scratch (read by
#    um_journal, from outside the namespace);
#  - the manager itself, as um_user, HOME /home/USER, logging to that
#    journal.
# Paths the units see are inside: /home/USER/... for um_home/....
# `systemctl --user` reaches it through the private socket in the runtime
# directory, run as the user in its mount namespace (um_systemctl).
#
# um_stop ends the manager, then by their pids whatever is left in its
# cgroup, and removes the cgroup directories, deepest first.

um_cgroot=/sys/fs/cgroup
um_slice="um-$$.slice"
um_pid=
um_uid=
um_gid=
um_runtime=
um_home=
um_home_inside=

# Why no manager can start here (printed, status 0), or status 1 when one can.
um_cannot_start() {
  if [ "$(id -u)" -ne 0 ]; then
    echo "not root: a manager of the test's own needs a cgroup and a mount namespace made by root"
  elif [ ! -x /lib/systemd/systemd ] || [ ! -x /lib/systemd/systemd-journald ] || ! command -v systemctl >/dev/null; then
    echo "systemd is not installed (tools/install-deps.sh installs it)"
  elif ! command -v unshare >/dev/null || ! command -v setpriv >/dev/null || ! command -v nsenter >/dev/null; then
    echo "unshare, nsenter and setpriv (util-linux) are missing"
  elif [ ! -f "$um_cgroot/systemd/cgroup.procs" ] || [ ! -f "$um_cgroot/unified/cgroup.procs" ]; then
    echo "no name=systemd and unified cgroup hierarchies under $um_cgroot to give a manager one of its own"
  elif ! getent passwd "$um_user" >/dev/null; then
    echo "no user $um_user"
  else
    return 1
  fi
  return 0
}

# The cgroup directories of the manager, deepest last.
um_cgroups() {
  local h
  for h in systemd unified; do
    echo "$um_cgroot/$h/$um_slice"
    echo "$um_cgroot/$h/$um_slice/user@$um_uid.service"
  done
}

um_make_cgroups() {
  local h dir
  for h in systemd unified; do
    mkdir -p "$um_cgroot/$h/$um_slice/user@$um_uid.service" || return 1
    dir="$um_cgroot/$h/$um_slice/user@$um_uid.service"
    # Delegated to the user, as user@.service is.
    chown -R "$um_uid:$um_gid" "$dir" || return 1
  done
}

# The script the namespace runs, as root, before it becomes the manager.
um_inside() {
  cat <<'EOF'
set -eu
mount --make-rprivate /
# The two hierarchies, kept aside before the tmpfs covers them.
mkdir -p "$UM_DIR/cg/systemd" "$UM_DIR/cg/unified"
mount --bind /sys/fs/cgroup/systemd "$UM_DIR/cg/systemd"
mount --bind /sys/fs/cgroup/unified "$UM_DIR/cg/unified"
mount -t tmpfs -o mode=755 tmpfs /sys/fs/cgroup
mkdir /sys/fs/cgroup/systemd /sys/fs/cgroup/unified
mount --move "$UM_DIR/cg/systemd" /sys/fs/cgroup/systemd
mount --move "$UM_DIR/cg/unified" /sys/fs/cgroup/unified
mount --bind "$UM_DIR/run" /run
mkdir -p /run/systemd/system /run/systemd/inaccessible /run/systemd/journald.conf.d /run/systemd/unit-root
cd /run/systemd/inaccessible
touch reg && mkdir dir && mkfifo fifo && mknod chr c 0 0 && mknod blk b 0 0
python3 -c 'import socket; socket.socket(socket.AF_UNIX).bind("sock")'
chmod 0000 reg dir fifo chr blk sock
cd /
printf '[Journal]\nStorage=volatile\nReadKMsg=no\nForwardToSyslog=no\nForwardToKMsg=no\nForwardToConsole=no\nForwardToWall=no\n' \
  >/run/systemd/journald.conf.d/um.conf
mkdir -p -m 0700 "/run/user/$UM_UID"
chown "$UM_UID:$UM_GID" "/run/user/$UM_UID"
mount --bind "$UM_TREE" /usr/local
# The user's home where homes are, not under /tmp (which the sandboxes'
# PrivateTmp= hides): a tmpfs on /home with the scratch's home bound in.
mount -t tmpfs -o mode=755 tmpfs /home
mkdir "/home/$UM_USER"
mount --bind "$UM_HOME" "/home/$UM_USER"
/lib/systemd/systemd-journald </dev/null >"$UM_DIR/journald.log" 2>&1 &
for _ in $(seq 600); do [ -S /run/systemd/journal/socket ] && [ -S /run/systemd/journal/stdout ] && break; sleep 0.1; done
# A sanitizer build's programs keep AddressSanitizer in the units, but not
# its leak check: LeakSanitizer stops the process's threads with ptrace,
# which the units' system-call filters refuse, and it then fails the run.
# The leak check runs in the rest of the sanitizer suite.
exec setpriv --reuid="$UM_UID" --regid="$UM_GID" --init-groups \
  env -i HOME="/home/$UM_USER" USER="$UM_USER" LOGNAME="$UM_USER" XDG_RUNTIME_DIR="/run/user/$UM_UID" \
      PATH=/usr/local/bin:/usr/bin:/bin LANG=C.UTF-8 ASAN_OPTIONS=detect_leaks=0 \
  /lib/systemd/systemd --user --log-target=journal ${UM_LOG_LEVEL:+--log-level=$UM_LOG_LEVEL}
EOF
}

um_start() {
  um_uid=$(id -u "$um_user") && um_gid=$(id -g "$um_user") || return 1
  um_home="$um_dir/home"
  um_home_inside="/home/$um_user"
  um_runtime="$um_dir/run/user/$um_uid"
  mkdir -p "$um_dir/run" "$um_home" || return 1
  chown "$um_uid:$um_gid" "$um_home"
  um_make_cgroups || { echo "um_start: cannot make the manager's cgroup" >&2; return 1; }
  um_inside >"$um_dir/inside.sh"
  (
    # Into the manager's own cgroup first: nothing of the caller's is ever
    # in the cgroup the manager takes as its root.
    echo "$BASHPID" >"$um_cgroot/systemd/$um_slice/user@$um_uid.service/cgroup.procs" &&
      echo "$BASHPID" >"$um_cgroot/unified/$um_slice/user@$um_uid.service/cgroup.procs" || exit 1
    export UM_LOG_LEVEL="${UM_LOG_LEVEL:-}" UM_DIR="$um_dir" UM_UID="$um_uid" UM_GID="$um_gid" UM_USER="$um_user" UM_HOME="$um_home" UM_TREE="$um_tree"
    exec unshare -m bash "$um_dir/inside.sh"
  ) </dev/null >"$um_dir/manager.log" 2>&1 &
  um_pid=$!
  # Up once it answers on its private socket (a generous bound: the
  # machine may be busy).
  local _
  for _ in $(seq 1200); do
    case $(um_systemctl is-system-running 2>/dev/null) in
      running | degraded) return 0 ;;
    esac
    kill -0 "$um_pid" 2>/dev/null || break
    sleep 0.1
  done
  echo "um_start: the manager did not come up: $(cat "$um_dir/manager.log" "$um_dir/journald.log" 2>/dev/null)" >&2
  return 1
}

# A command as the manager's user, with its runtime directory, outside the
# namespace (where the runtime directory is um_runtime).
um_as_user() {
  setpriv --reuid="$um_uid" --regid="$um_gid" --init-groups \
    env HOME="$um_home" XDG_RUNTIME_DIR="$um_runtime" "$@"
}

# systemctl --user, as the user, in the manager's mount namespace: outside
# it, where /run/systemd/system may be missing (PID 1 is not systemd),
# systemctl takes the machine for one not booted with systemd and answers
# "offline". It still talks to the manager through its private socket.
um_systemctl() {
  nsenter -t "$um_pid" -m -- setpriv --reuid="$um_uid" --regid="$um_gid" --init-groups \
    env HOME="$um_home_inside" XDG_RUNTIME_DIR="/run/user/$um_uid" SYSTEMD_PAGER= SYSTEMD_COLORS=0 \
    systemctl --user "$@"
}

# What UNIT said (its processes' output) and what the manager said of it,
# as plain lines.
um_journal() {
  journalctl -D "$um_dir/run/log/journal" -o cat --no-pager "_SYSTEMD_USER_UNIT=$1" + "USER_UNIT=$1" 2>/dev/null
}

# Waits until a line of UNIT's journal matches PATTERN (grep -E; 60 s at
# most); false if none does. journald stores what a unit writes on its own
# time, after the manager has heard the unit's notifications: a line is
# looked for this way, never read back at once.
um_wait_journal() {
  local unit=$1 pattern=$2 _
  for _ in $(seq 600); do
    um_journal "$unit" | grep -qE -- "$pattern" && return 0
    sleep 0.1
  done
  return 1
}

um_stop() {
  [ -n "$um_uid" ] || return 0
  local dir pid _
  if [ -n "$um_pid" ] && kill -0 "$um_pid" 2>/dev/null; then
    um_systemctl exit >/dev/null 2>&1
    for _ in $(seq 300); do kill -0 "$um_pid" 2>/dev/null || break; sleep 0.1; done
  fi
  # Whatever is left in the manager's cgroups (journald, a unit that did not
  # stop), by pid; then the directories, deepest first.
  for _ in 1 2 3; do
    for dir in $(um_cgroups | sort -r); do
      [ -d "$dir" ] || continue
      for pid in $(find "$dir" -name cgroup.procs -exec cat {} + 2>/dev/null); do kill -KILL "$pid" 2>/dev/null; done
    done
    sleep 0.2
  done
  [ -n "$um_pid" ] && wait "$um_pid" 2>/dev/null
  for dir in $(um_cgroups); do
    [ -d "$dir" ] && find "$dir" -depth -type d -exec rmdir {} \; 2>/dev/null
  done
  um_pid=
  um_uid=
}
