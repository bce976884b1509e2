/*
 * Keeps the open connections in a vector and picks the one to close for a newcomer. Age is the
 * serial that add hands out, not the index, because remove fills a gap with the last entry.
 * victimFor only names an index and changes nothing; that index holds only until the next remove.
 */
#include "platform/multiplex/multiplex_connections.h"

#include <algorithm>

namespace wp {

// A limit of 0 is raised to 1, so a full share or a full table has at least one entry to give up.
MultiplexConnections::MultiplexConnections(std::size_t maxConnections, std::size_t maxPerClient)
    : maxConnections_(std::max<std::size_t>(maxConnections, 1)),
      maxPerClient_(std::max<std::size_t>(maxPerClient, 1)) {}

std::optional<std::size_t> MultiplexConnections::oldestWaitingOf(const pid_t* client) const {
  std::optional<std::size_t> oldest;
  for (std::size_t i = 0; i < conns_.size(); ++i) {
    const MultiplexConnection& c = conns_[i];
    if (c.answering || (client && c.client != *client)) continue;
    if (!oldest || c.serial < conns_[*oldest].serial) oldest = i;
  }
  return oldest;
}

std::optional<std::size_t> MultiplexConnections::oldestWaiting() const { return oldestWaitingOf(nullptr); }

std::optional<std::size_t> MultiplexConnections::victimFor(pid_t client) const {
  const std::size_t held = static_cast<std::size_t>(std::count_if(
      conns_.begin(), conns_.end(),
      [client](const MultiplexConnection& c) { return !c.answering && c.client == client; }));
  if (held >= maxPerClient_) return oldestWaitingOf(&client);
  if (conns_.size() < maxConnections_) return std::nullopt;
  if (std::optional<std::size_t> waiting = oldestWaiting()) return waiting;
  // Reached only when the table is full and every entry is answering; it is then not empty, so
  // min_element finds a real one.
  const auto oldest = std::min_element(
      conns_.begin(), conns_.end(),
      [](const MultiplexConnection& a, const MultiplexConnection& b) { return a.serial < b.serial; });
  return static_cast<std::size_t>(oldest - conns_.begin());
}

std::size_t MultiplexConnections::add(MultiplexConnection c) {
  c.serial = nextSerial_++;
  conns_.push_back(std::move(c));
  return conns_.size() - 1;
}

void MultiplexConnections::remove(std::size_t i) {
  if (i + 1 != conns_.size()) conns_[i] = std::move(conns_.back());
  conns_.pop_back();
}

}  // namespace wp
