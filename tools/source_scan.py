"""What the source checks of tools/ share: C++ text with its comments and
string literals blanked, call arguments, the function a place lies in, line
numbers, and the reading of an allow-list of places with their reasons.

Used by the source checks of tools/ (each puts its own folder on the import
path).
"""

import functools
import os
import re
import sys

SOURCE_SUFFIXES = (".cpp", ".h", ".cc", ".hpp", ".c")
TO_MEND = "to mend:"


def fail_setup(check_name, message):
    print("%s: %s" % (check_name, message), file=sys.stderr)
    sys.exit(2)


TOKENS = re.compile(
    r'(?P<pre>^[ \t]*\#(?:[^\n]*\\\n)*[^\n]*)'
    r'|(?P<comment>//[^\n]*|/\*.*?(?:\*/|\Z))'
    r'|(?<![\w])(?:u8|u|U|L)?R"(?P<delim>[^(\s"]*)\((?P<raw>.*?)\)(?P=delim)"'
    r'|(?P<string>"(?:\\.|[^"\\\n])*"?|\'(?:\\.|[^\'\\\n])*\'?)',
    re.S | re.M)
NOT_NEWLINE = re.compile(r"[^\n]")


@functools.lru_cache(maxsize=None)
def code_views(text):
    """Two copies of `text` of its length, line breaks kept: comments and
    preprocessor lines blanked in both, the characters inside string and
    character literals blanked in the first. Kept for the next caller: a
    check that reads the tree twice splits each file once."""
    plain, keep = [], []
    last = 0
    for m in TOKENS.finditer(text):
        code = text[last:m.start()]
        plain.append(code)
        keep.append(code)
        token = m.group(0)
        if m.group("pre") is not None or m.group("comment") is not None:
            blank = NOT_NEWLINE.sub(" ", token)
            plain.append(blank)
            keep.append(blank)
        elif m.group("raw") is not None:
            inner_start = m.start("raw") - m.start()
            inner_end = m.end("raw") - m.start()
            plain.append(token[:inner_start] + NOT_NEWLINE.sub(" ", token[inner_start:inner_end]) + token[inner_end:])
            keep.append(token)
        else:
            plain.append(token[0] + NOT_NEWLINE.sub(" ", token[1:-1]) + token[-1:] if len(token) > 1 else token)
            keep.append(token)
        last = m.end()
    plain.append(text[last:])
    keep.append(text[last:])
    return "".join(plain), "".join(keep)


class Needled:
    """A pattern with the words each of its matches holds (one of them at
    least): a text that holds none is passed over with a substring search.
    Python's re tries a pattern that begins with \\b or a look-behind at
    every character of the text, a pattern that begins with a word only
    where the word is, so the words make a scan of the tree many times
    faster and find the same places."""

    def __init__(self, pattern, *words, flags=0):
        self.regex = re.compile(pattern, flags)
        self.pattern = self.regex.pattern
        self.words = words

    def holds(self, text):
        return any(w in text for w in self.words)

    def finditer(self, text, *where):
        return self.regex.finditer(text, *where) if self.holds(text) else iter(())

    def findall(self, text, *where):
        return self.regex.findall(text, *where) if self.holds(text) else []

    def search(self, text, *where):
        return self.regex.search(text, *where) if self.holds(text) else None


def call_arguments(plain, keep, open_paren):
    """The top-level arguments (as written, strings kept) of the call whose
    '(' is at `open_paren`, or None when the parentheses do not close."""
    depth, start, args = 0, open_paren + 1, []
    for k in range(open_paren, len(plain)):
        c = plain[k]
        if c in "([{":
            depth += 1
        elif c in ")]}":
            depth -= 1
            if depth == 0:
                last = keep[start:k].strip()
                if last or args:
                    args.append(last)
                return args
        elif c == "," and depth == 1:
            args.append(keep[start:k].strip())
            start = k + 1
    return None


SCOPE_HEAD = re.compile(r"\b(?:namespace|class|struct|union|enum)\b|\bextern\s*\"")
FUNCTION_NAME = re.compile(r"(~?[A-Za-z_]\w*(?:\s*::\s*~?[A-Za-z_]\w*)*)\s*(?:<[^<>()]*>)?\s*$")
BODY_AFTER = re.compile(r"(?:\)|->\s*[\w:<>,*&\s]+)\s*(?:(?:const|override|final|mutable|volatile|noexcept"
                        r"(?:\([^()]*\))?|&&?)\s*)*$")
BRACES = re.compile(r"[{};]")


def function_spans(plain):
    """(start, end, name) of each function body that is not inside another
    function: a '{' whose head (the text since the last ; { or } outside
    any function) holds a '(' and ends as a parameter list does, in a head
    that is no namespace, class or enum. `name` is the name before the
    head's first '(' ("TFile::Open"), or None (a lambda)."""
    spans = []
    stack = []  # per open brace: ("function", start, name), ("init",) or ("other",)
    head_start = 0
    in_function = False
    for brace in BRACES.finditer(plain):
        k, c = brace.start(), brace.group(0)
        if c == "{":
            if in_function:
                stack.append(("other",))
                continue
            head = plain[head_start:k]
            paren = head.find("(")
            if paren >= 0 and not SCOPE_HEAD.search(head[:paren]) and BODY_AFTER.search(head):
                m = FUNCTION_NAME.search(head[:paren])
                stack.append(("function", k, re.sub(r"\s+", "", m.group(1)) if m else None))
                in_function = True
            elif paren >= 0 and not SCOPE_HEAD.search(head[:paren]):
                # A member's brace initialiser in a constructor's head.
                stack.append(("init",))
                continue
            else:
                stack.append(("other",))
            head_start = k + 1
        elif c == "}":
            frame = stack.pop() if stack else ("other",)
            if frame[0] == "function":
                spans.append((frame[1], k, frame[2]))
                in_function = False
            if frame[0] != "init" and not in_function:
                head_start = k + 1
        elif c == ";" and not in_function:
            head_start = k + 1
    return spans


def function_at(spans, offset):
    for start, end, name in spans:
        if start <= offset <= end:
            return name
    return None


def line_finder(text):
    """A function giving the line number (from 1) of an offset in `text`."""
    line_starts = [0] + [m.end() for m in re.finditer("\n", text)]

    def line_of(offset):
        lo, hi = 0, len(line_starts)
        while hi - lo > 1:
            mid = (lo + hi) // 2
            if line_starts[mid] <= offset:
                lo = mid
            else:
                hi = mid
        return lo + 1

    return line_of


# A bound built of named constants: k-names (namespace-qualified or not),
# numbers, and the operators that scale them.
BOUND_IDENT = re.compile(r"[A-Za-z_]\w*")
BOUND_CHARS = re.compile(r"^[\w\s:*+()<>{}]+$")


def bound_named(text):
    """True when the bound `text` is built of named constants (k...)."""
    if not BOUND_CHARS.match(text):
        return False
    names = []
    for m in BOUND_IDENT.finditer(text):
        # A namespace or class before "::" is no value.
        if text[m.end():].lstrip().startswith("::"):
            continue
        # A type that a number is built as (uint64_t{64}) is no value either.
        if text[m.end():].lstrip().startswith("{"):
            continue
        names.append(m.group(0))
    return bool(names) and all(re.match(r"^k[A-Z]\w*$", n) for n in names)


def same_function(wanted, function):
    """True when `function` (a name as function_spans gives it) is the one an
    entry names: the same name, or the name with its class in front."""
    return function is not None and (function == wanted or function.endswith("::" + wanted))


def read_allow_list(check_name, allow_path, tree, layout, make_entry, problems):
    """The entries of an allow-list: lines of fields split by " | ", the
    first a file under `tree` and the last a reason; blank lines and lines
    beginning with '#' are skipped. `layout` is the entry's form for the
    message on a line that has not its fields ("file | rule | ... | reason"),
    or a tuple of such forms when a line may take either.
    `make_entry(number, fields)` returns an entry or a problem text (str).
    Problems (a wrong line, no reason, a file that is not there) are added
    to `problems` as "list:line: text"."""
    try:
        with open(allow_path, encoding="utf-8") as f:
            lines = f.read().splitlines()
    except OSError as e:
        fail_setup(check_name, "cannot read the allow-list %s: %s" % (allow_path, e.strerror))
    relative = os.path.relpath(allow_path, tree)
    shown = allow_path if relative.startswith("..") else relative
    layouts = layout if isinstance(layout, tuple) else (layout,)
    counts = {len(form.split(" | ")) for form in layouts}
    layout = " or ".join(layouts)
    entries = []
    for number, line in enumerate(lines, 1):
        if not line.strip() or line.lstrip().startswith("#"):
            continue
        fields = [p.strip() for p in line.split(" | ")]
        if len(fields) not in counts or not all(fields[:-1]):
            problems.append("%s:%d: an entry is: %s" % (shown, number, layout))
            continue
        path, reason = fields[0], fields[-1]
        if not reason or reason.lower() == TO_MEND or len(reason) < 12:
            problems.append("%s:%d: the entry for %s gives no reason" % (shown, number, path))
            continue
        if not os.path.isfile(os.path.join(tree, path)):
            problems.append("%s:%d: %s is not there" % (shown, number, path))
            continue
        entry = make_entry(number, fields)
        if isinstance(entry, str):
            problems.append("%s:%d: %s" % (shown, number, entry))
            continue
        entries.append(entry)
    return shown, entries


def source_files(src):
    """The C++ files under `src`, in a steady order, as (path, path relative
    to the folder above `src`)."""
    tree = os.path.dirname(src)
    for root, dirs, files in os.walk(src):
        dirs.sort()
        for name in sorted(files):
            if name.endswith(SOURCE_SUFFIXES):
                path = os.path.join(root, name)
                yield path, os.path.relpath(path, tree)
