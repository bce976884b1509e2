#!/usr/bin/env python3
"""The shape of the programs' code: no function over 60 lines, no file over 600.

    check_shape.py [--max-function-lines N] [--max-file-lines N] ROOT

Looks at every .h and .cpp file under ROOT's product folders (editor/,
sorter/, callbook/, common/, platform/), leaving out the unit tests
(*_test.cpp), and prints one line for each function whose body is longer
than the limit and each file longer than its limit, then exits with 1; with
none it prints one "ok" line and exits with 0.

A function's length is counted as clang-tidy's readability-function-size
counts it: the line of the closing brace of its body minus the line of the
opening one, blank lines and comments included. A lambda counts towards
the function it is written in. The files are read without compiling them:
comments, string and character literals (raw strings too) and preprocessor
lines are skipped, and a brace at namespace or class scope opens a function
body when a parameter list comes before it (a constructor's initialiser
list included) or, after an `=`, when it follows a lambda's parameters.

There is no allow-list: a function that grows past the limit is split into
named parts.
"""

import argparse
import os
import sys

PRODUCT_FOLDERS = ("editor", "sorter", "callbook", "common", "platform")
MAX_FUNCTION_LINES = 60
MAX_FILE_LINES = 600

STRING_PREFIXES = ("R", "L", "u", "U", "u8", "LR", "uR", "UR", "u8R")
TWO_CHAR_TOKENS = {"::", "->", "==", "!=", "<=", ">=", "+=", "-=", "*=", "/=", "%=", "&=",
                   "|=", "^=", "&&", "||", "++", "--"}
ACCESS_LABELS = {"public", "private", "protected"}
LAMBDA_TAILS = {")", "mutable", "noexcept"}


def tokens(text):
    """Yields (token, line) for the code of `text`: comments, literals and
    preprocessor lines become nothing, or the single token '"' for a string
    and "'" for a character."""
    i, n, line = 0, len(text), 1
    at_line_start = True
    while i < n:
        c = text[i]
        if c == "\n":
            line += 1
            i += 1
            at_line_start = True
            continue
        if c in " \t\r\f\v":
            i += 1
            continue
        if at_line_start and c == "#":
            # A preprocessor line, with its continuations.
            while i < n and text[i] != "\n":
                if text[i] == "\\" and i + 1 < n and text[i + 1] == "\n":
                    line += 1
                    i += 1
                i += 1
            continue
        at_line_start = False
        if text.startswith("//", i):
            while i < n and text[i] != "\n":
                i += 1
            continue
        if text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            line += text.count("\n", i, end)
            i = end
            continue
        if c.isalpha() or c == "_":
            j = i
            while j < n and (text[j].isalnum() or text[j] == "_"):
                j += 1
            word = text[i:j]
            if j < n and text[j] == '"' and word in STRING_PREFIXES:
                i = j
                if word.endswith("R"):
                    start = line
                    i, line = skip_raw_string(text, i, line)
                    yield '"', start
                continue
            if j < n and text[j] == "'" and word in STRING_PREFIXES:
                i = j
                continue
            yield word, line
            i = j
            continue
        if c.isdigit() or (c == "." and i + 1 < n and text[i + 1].isdigit()):
            j = i + 1
            while j < n and (text[j].isalnum() or text[j] in "._'" or
                             (text[j] in "+-" and text[j - 1] in "eEpP")):
                j += 1
            yield text[i:j], line
            i = j
            continue
        if c in "\"'":
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            yield c, line
            i = j + 1
            continue
        if text[i:i + 2] in TWO_CHAR_TOKENS:
            yield text[i:i + 2], line
            i += 2
            continue
        yield c, line
        i += 1


def skip_raw_string(text, i, line):
    """`i` is at the quote of R"delim( ... )delim"; returns the index after
    it and the line it ends on."""
    open_paren = text.find("(", i)
    delim = text[i + 1:open_paren]
    end = text.find(")" + delim + '"', open_paren)
    end = len(text) if end < 0 else end + len(delim) + 2
    return end, line + text.count("\n", i, end)


def strip_template_heads(stmt):
    """The statement without its leading `template <...>` heads."""
    k = 0
    while k < len(stmt) and stmt[k] == "template":
        k += 1
        depth = 0
        while k < len(stmt):
            if stmt[k] == "<":
                depth += 1
            elif stmt[k] == ">":
                depth -= 1
                if depth == 0:
                    k += 1
                    break
            k += 1
    return stmt[k:]


def first_paren(stmt):
    """The index of the first '(' outside brackets of `stmt`, or -1."""
    depth = 0
    for k, tok in enumerate(stmt):
        if tok == "(" and depth == 0:
            return k
        if tok in "([":
            depth += 1
        elif tok in ")]":
            depth -= 1
    return -1


def function_name(stmt, paren):
    """The name before the parameter list at `paren`: qualified, or an
    operator."""
    head = stmt[:paren]
    if "operator" in head:
        k = len(head) - 1 - head[::-1].index("operator")
        return "".join(head[k - 2 if k >= 2 and head[k - 1] == "::" else k:])
    parts = []
    k = len(head) - 1
    while k >= 0 and (head[k] == "::" or head[k] == "~" or head[k][:1].isalpha() or head[k][:1] == "_"):
        parts.append(head[k])
        if head[k] not in ("::", "~") and (k == 0 or head[k - 1] not in ("::", "~")):
            break
        k -= 1
    return "".join(reversed(parts)) or "?"


def opens_type_or_namespace(body):
    """"scope" when the statement `body` is the head of a namespace, of an
    `extern "C"` block or of a class, "opaque" for an enumeration's, None
    otherwise (`struct stat statOf(...)` returns a struct: it is a
    function)."""
    if body[:1] == ["namespace"] or body == ["extern", '"']:
        return "scope"
    for k, tok in enumerate(body):
        if tok in ("class", "struct", "union", "enum"):
            rest = body[k + 1:]
            if rest[:1] in (["class"], ["struct"]):  # enum class, enum struct
                rest = rest[1:]
            # The class head: an optional (qualified) name, then final,
            # bases or the brace.
            while rest and (rest[0] == "::" or rest[0][:1].isalpha() or rest[0][:1] == "_"):
                if rest[0] == "final":
                    break
                named = rest[0] != "::"
                rest = rest[1:]
                if named and rest[:1] != ["::"]:
                    break
            if not rest or rest[0] in (":", "final"):
                return "opaque" if tok == "enum" else "scope"
            return None
        if tok == "(":
            return None
    return None


def classify(stmt):
    """What a '{' at namespace or class scope opens, given the statement
    before it: ("function", name), ("scope", None) or ("opaque", None)."""
    body = strip_template_heads(stmt)
    paren = first_paren(body)
    before = body[:paren] if paren >= 0 else body
    head = opens_type_or_namespace(body)
    if head:
        return head, None
    assigns = [k for k, tok in enumerate(before) if tok == "=" and (k == 0 or before[k - 1] != "operator")]
    if paren >= 0 and not assigns:
        return "function", function_name(body, paren)
    if assigns and body and body[-1] in LAMBDA_TAILS:
        return "function", "lambda"
    return "opaque", None


def in_member_initialisers(stmt):
    """True when a '{' after `stmt` opens a member's initialiser in a
    constructor's initialiser list: the parameter list has been followed by
    ':' and the brace follows a member's name."""
    body = strip_template_heads(stmt)
    paren = first_paren(body)
    if paren < 0 or not body or not (body[-1] == ">" or body[-1][:1].isalpha() or body[-1][:1] == "_"):
        return False
    depth = 0
    for k in range(paren, len(body)):
        if body[k] in "([":
            depth += 1
        elif body[k] in ")]":
            depth -= 1
        elif body[k] == ":" and depth == 0:
            return True
    return False


def skip_group(toks, line):
    """Reads `toks` up to the '}' that closes a '{' just read on `line`;
    returns the line of that brace (or of the last token, when none closes
    it)."""
    depth = 1
    for tok, line in toks:
        if tok == "{":
            depth += 1
        elif tok == "}":
            depth -= 1
            if depth == 0:
                break
    return line


def functions(text):
    """Yields (name, first line, length) for every function body of
    `text` that is not written inside another function."""
    stmt = []
    stmt_lines = []  # the line of each token of the statement
    toks = tokens(text)
    for tok, line in toks:
        if tok == "{" and in_member_initialisers(stmt):
            # `A::A(int x) : x_{x}`: a member's initialiser, and the
            # statement goes on to the constructor's body.
            skip_group(toks, line)
            stmt.append("}")
            stmt_lines.append(line)
            continue
        if tok == "{":
            kind, name = classify(stmt)
            heads = len(stmt) - len(strip_template_heads(stmt))
            shown_line = stmt_lines[heads] if heads < len(stmt) else line
            stmt, stmt_lines = [], []
            if kind == "function":
                yield name, shown_line, skip_group(toks, line) - line
            elif kind == "opaque":  # an initialiser or an enumeration: read past it
                skip_group(toks, line)
            # A namespace's or a class's body is read as the statements it holds.
            continue
        if tok == "}":
            stmt, stmt_lines = [], []
            continue
        if tok == ";" or (tok == ":" and len(stmt) == 1 and stmt[0] in ACCESS_LABELS):
            stmt, stmt_lines = [], []
            continue
        stmt.append(tok)
        stmt_lines.append(line)


def product_files(root):
    for folder in PRODUCT_FOLDERS:
        for dirpath, dirnames, filenames in os.walk(os.path.join(root, folder)):
            dirnames.sort()
            for name in sorted(filenames):
                if name.endswith((".h", ".cpp")) and not name.endswith("_test.cpp"):
                    yield os.path.join(dirpath, name)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--max-function-lines", type=int, default=MAX_FUNCTION_LINES)
    parser.add_argument("--max-file-lines", type=int, default=MAX_FILE_LINES)
    parser.add_argument("root")
    args = parser.parse_args()

    faults = []
    count = 0
    for path in product_files(args.root):
        count += 1
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read()
        shown = os.path.relpath(path, args.root)
        lines = text.count("\n")
        if lines > args.max_file_lines:
            faults.append(f"{shown}: {lines} lines (a file has at most {args.max_file_lines})")
        for name, start, length in functions(text):
            if length > args.max_function_lines:
                faults.append(f"{shown}:{start}: function '{name}' is {length} lines "
                              f"(a function has at most {args.max_function_lines})")
    if count == 0:
        print(f"check_shape: no product files under {args.root}", file=sys.stderr)
        return 1
    for fault in faults:
        print(fault)
    if faults:
        print(f"check_shape: {len(faults)} over the limits; split them into named parts", file=sys.stderr)
        return 1
    print(f"ok: {count} files, none over {args.max_file_lines} lines, "
          f"no function over {args.max_function_lines}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
