#!/usr/bin/env python3
"""Lists the string literals of the interface's sources that read like words a person sees and reach the screen
without the text lookup. Run by scripts/check-translations; the allowed ones (names of products, the program's own
name, texts that are data) are in po/unlocalized-allowed.txt, one "path<TAB>text" a line.

A literal counts as shown when it is passed straight to a call or an initialiser whose name says so (setTitle,
setStringValue, addButton, a row table's title, ...) or when it reads as English words (a space between words, or
one capitalised word) anywhere outside a lookup, a log line, a key or an identifier. Not a C++ parser: it reads
tokens, so a literal built by a macro or a helper it does not know passes; what it flags it flags by file and line.
"""
import os
import re
import subprocess
import sys

# The lookups: a literal inside one of these (at any depth) is localised.
LOOKUPS = {"localizedString", "localizedPlural", "localizable", "tr", "TARVEL_SHORTCUT"}
# Calls whose literals never reach the screen: the log, checks, keys, identifiers, addresses, formats, tests of text.
NOT_SHOWN = {
    "TARVEL_LOG", "TARVEL_LOG_DEBUG", "TARVEL_LOG_INFO", "TARVEL_LOG_WARNING", "TARVEL_LOG_ERROR", "TARVEL_CHECK",
    "TARVEL_CHECK_MSG", "TARVEL_FATAL", "logLine", "logged", "logText", "logDebug", "logInfo", "logWarning", "logError", "logFault", "log", "debug",
    "info", "warning", "error", "g_warning", "g_message", "g_debug", "g_critical", "g_error", "g_printerr", "fprintf",
    "printf", "perror", "static_assert", "assert", "setId", "setIdentifier", "itemWithIdentifier", "setAccessibilityId",
    "identifier", "objectForKey", "setObjectForKey", "boolForKey", "setBoolForKey", "integerForKey",
    "setIntegerForKey", "stringForKey", "setStringForKey", "doubleForKey", "setDoubleForKey", "valueForKey",
    "setValueForKey", "removeObjectForKey", "arrayForKey", "dictionaryForKey", "registerDefaults", "URL", "fromString",
    "setCursorName", "setImageName", "imageNamed", "iconNamed", "systemImageNamed", "setCompositingFilter",
    "addObserver", "postNotification", "setKeyEquivalent", "g_object_set", "g_object_get", "g_signal_connect",
    "g_signal_connect_swapped", "gtk_widget_add_css_class", "gtk_widget_set_name", "gtk_widget_remove_css_class",
    "addCssClass", "setCssClass", "g_setenv", "getenv", "setenv", "find", "rfind", "starts_with", "ends_with",
    "contains", "compare", "querySelector", "evaluateJavaScript", "runJavaScript", "callFunction", "sql", "execute",
    "prepare", "query", "addHeader", "setValue", "setHTTPHeaderField", "header", "formatString", "strftime",
    "regex", "std::regex", "jsonString", "member", "at", "contains", "count", "get",
    "fetch", "path", "replace", "setDataValue",
    # An error's detail (for the log), exceptions of the program's own faults, statements, icons drawn from text.
    "malformed", "listError", "exportError", "decodeError", "errnoError", "out_of_range", "runtime_error",
    "logic_error", "invalid_argument", "decodingError", "wrongType", "unreadable", "required", "refusedEditError",
    "finishWithFailure", "fileError", "queryRecords", "usageError", "sqlite3_exec", "Statement", "traitIcon", "drawTemplateImage", "addKey",
    "setFault",
}
# Calls and initialisers whose text argument is shown: a literal passed straight to one is flagged whatever it reads.
SHOWN = {
    "setTitle", "setStringValue", "setPlaceholderString", "setPlaceholder", "setText", "setCaption", "setToolTip",
    "setValueText", "setMessageText", "setInformativeText", "addButton", "addButtonWithTitle", "setLabel",
    "setAccessibilityName", "setAccessibilityLabel", "setHeading", "setSubtitle", "setPrompt", "setNotificationText",
    "setSyncingCaption", "setSyncStatusMessage", "setHeaderLeading", "setHeaderTrailing", "setUserLabel",
    "buttonWithTitle", "labelWithString", "menuItem", "addItem", "addItemWithTitle", "alertWithMessage",
    "showAlert", "presentAlert", "ServiceError", "makeError",
}
IDENT = re.compile(r"[A-Za-z_][A-Za-z0-9_]*(?:::[A-Za-z_][A-Za-z0-9_]*)*")
LITERAL_PREFIX = re.compile(r"(?:u8|u|U|L)?R?$")
# Words: two letters at least, a space between two of them, or one capitalised word standing alone.
SPACED_WORDS = re.compile(r"[A-Za-z]{2,}[^\n]*\s[^\n]*[A-Za-z]{2,}|[A-Za-z]{2,}[,.:!?…]?\s+\S")
CAPITALISED_WORD = re.compile(r"[A-Z][a-z]{2,}[.!?…]?$|[A-Z]{2,3}$")
# What reads as a key, an address, a path, a format of the machine or markup rather than words.
MACHINE = re.compile(
    r"^[a-z0-9_.\-]+$|^[A-Za-z]+://|^/|^[a-z]+[A-Z][A-Za-z0-9]*$|^[A-Za-z0-9_]+(\.[A-Za-z0-9_]+)+$|^<|^\s*[{\[]|"
    r"^[A-Z0-9_]+$|^[a-z-]+:|^\.[a-z]|^#[0-9a-fA-F]{3,8}$|^application/|^text/|^image/|\\n$|^[^A-Za-z]*$|"
    # Statements, style sheets, scripts and markup.
    r"^(SELECT|INSERT|UPDATE|DELETE|CREATE|PRAGMA|BEGIN|COMMIT|DROP|ALTER|VALUES|WHERE|FROM|AND|ORDER BY) |[{}<>]|;$|"
    r"\(function|^\\\"|, (sans-)?serif$|^[a-z-]+( [a-z-]+)*=\\\"$"
)


def tokens(text):
    """Yields (kind, value, line) for identifiers, punctuation and string literals, comments skipped."""
    i, n, line = 0, len(text), 1
    while i < n:
        c = text[i]
        if c == "\n":
            line += 1
            i += 1
        elif c.isspace():
            i += 1
        elif text.startswith("//", i):
            j = text.find("\n", i)
            i = n if j < 0 else j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            line += text.count("\n", i, j)
            i = j
        elif c == "#" and (i == 0 or text[text.rfind("\n", 0, i) + 1 : i].strip() == ""):
            # A preprocessor line: an include's "file" is no text.
            j = i
            while True:
                j = text.find("\n", j)
                if j < 0 or text[j - 1] != "\\":
                    break
                j += 1
            j = n if j < 0 else j
            line += text.count("\n", i, j)
            i = j
        elif c == '"':
            start_line = line
            prefix_start = i
            while prefix_start > 0 and (text[prefix_start - 1].isalnum() or text[prefix_start - 1] == "_"):
                prefix_start -= 1
            prefix = text[prefix_start:i]
            if prefix.endswith("R") and LITERAL_PREFIX.match(prefix):
                open_paren = text.find("(", i)
                delim = text[i + 1 : open_paren]
                close = text.find(")" + delim + '"', open_paren)
                value = text[open_paren + 1 : close]
                j = close + len(delim) + 2
            else:
                j = i + 1
                chars = []
                while j < n and text[j] != '"':
                    if text[j] == "\\":
                        chars.append(text[j : j + 2])
                        j += 2
                    else:
                        chars.append(text[j])
                        j += 1
                value = "".join(chars)
                j += 1
            line += text.count("\n", i, j)
            # A raw literal holds a script, a style sheet or markup, never a sentence of the interface.
            yield ("raw" if prefix.endswith("R") and LITERAL_PREFIX.match(prefix) else "string", value, start_line)
            i = j
        elif c == "'":
            j = i + 1
            while j < n and text[j] != "'":
                j += 2 if text[j] == "\\" else 1
            # A digit separator (1'000) is no character literal.
            if i > 0 and text[i - 1].isdigit():
                i += 1
            else:
                i = j + 1
        else:
            m = IDENT.match(text, i)
            if m:
                yield ("ident", m.group(0), line)
                i = m.end()
            else:
                yield ("punct", c, line)
                i += 1


# A format's placeholders ("%s", "%1$d", "%@", "{}", "{:>4}") stand for what is filled in: the words around them
# are what a person reads.
PLACEHOLDER = re.compile(r"%(?:\d+\$)?[-+ #0]*\d*(?:\.\d+)?(?:ll|l|z|h)?[sdiufxXc@]|\{\d*(?::[^{}]*)?\}")
# A title in capitals ("UNREAD", "ALL ARTICLES") is words too, where it is shown.
CAPITALS_TITLE = re.compile(r"[A-Z]{2,}(?: [A-Z]{2,})*[.!?…:]?")


def as_read(value):
    """The literal as a person reads it: placeholders out, the spaces a fragment is joined with trimmed."""
    return PLACEHOLDER.sub("", value).strip()


def reads_as_words(value):
    value = as_read(value)
    if MACHINE.search(value):
        return False
    return bool(SPACED_WORDS.search(value) or CAPITALISED_WORD.match(value))


def unlocalized(text):
    """Yields (line, text) for each literal of the source that reaches a person without the lookup."""
    stack = []  # one (name, kind) per open ( or {: the identifier before it, if any
    ternaries = []  # per open ( or {: whether a "?" was met at its level
    previous = None
    before_previous = None
    for kind, value, line in tokens(text):
        if kind == "punct" and value in "({[":
            name = previous[1].rpartition("::")[2] if previous and previous[0] == "ident" else ""
            stack.append((name, value))
            ternaries.append(False)
        elif kind == "punct" and value == "?" and ternaries:
            ternaries[-1] = True
        elif kind == "punct" and value in ")}]":
            if stack:
                stack.pop()
                ternaries.pop()
        elif kind == "punct" and value == ";":
            # A statement's end: a brace block may stay open (a function body), no call does.
            while stack and stack[-1][1] == "(":
                stack.pop()
                ternaries.pop()
        elif kind == "string":
            names = [name for name, _ in stack]
            innermost = names[-1] if names else ""
            if innermost in LOOKUPS and ternaries[-1] and previous and previous[1] == ":" and before_previous != ":":
                # lookup(c ? "a" : "b"): the extractor reads only "a", so "b" is never translated.
                yield line, value
            elif any(name in LOOKUPS for name in names):
                pass
            elif any(name in NOT_SHOWN for name in names) and innermost not in SHOWN:
                pass
            elif previous and previous[0] == "ident" and previous[1] in ("operator", "extern", "asm"):
                pass
            elif previous and previous[0] == "punct" and previous[1] == "[":
                pass  # a map's key: map["key"]
            elif previous and previous[0] == "punct" and previous[1] == "=" and before_previous in ("=", "!"):
                pass  # compared, not shown: kind == "Feed"
            elif previous and previous[1] == "=" and before_previous == "detail":
                pass  # an error's detail goes to the log: Error{.message = …, .detail = "…"}
            elif value and (innermost in SHOWN and re.search(r"[A-Za-z]{2}", value)
                            and (CAPITALS_TITLE.fullmatch(as_read(value)) or not MACHINE.search(as_read(value)))
                            or reads_as_words(value)):
                yield line, value
        before_previous = previous[1] if previous else None
        previous = (kind, value)


# The interface's folders: what a person sees is made there; the layers below hand up errors and data.
FOLDERS = ["app", "appcore", "article", "corekit", "lists", "preferences", "setup", "web", "extensions", "sync", "store",
           "services", "feeds"]


def sources(root):
    listed = subprocess.run(["git", "-C", root, "ls-files", "--", *[f + "/*.cpp" for f in FOLDERS],
                             *[f + "/*.h" for f in FOLDERS]], capture_output=True, text=True, check=True).stdout
    for path in listed.split():
        if re.search(r"(^|/)(tests|testsupport|bench|fuzz|journeys)/", path):
            continue
        yield path


# The scan's own cases: a source line and the literals it must flag there.
SELF_TEST = [
    ('label->setTitle("Feed Issues");', ["Feed Issues"]),
    ('label->setTitle(platform::localizedString("Feed Issues"));', []),
    ('menu->addItem(menuItem(platform::localizable("Edit…"), editAction));', []),
    ('row->setText(count == 1 ? "One item" : "Many items");', ["One item", "Many items"]),
    ('row->setText(localizedString(count == 1 ? "One item" : "Many items"));', ["Many items"]),
    ('row->setText(count == 1 ? localizedString("One item") : localizedString("Many items"));', []),
    ('button->setTitle("OK");', ["OK"]),
    ('return Error{.message = "The file could not be read.", .detail = "cannot open the file"};',
     ["The file could not be read."]),
    ('logLine("sync: the server did not answer");', []),
    ('if (kind == "Saved Search") return;', []),
    ('settings.set("reader view", key);', ["reader view"]),
    ('defaults->stringForKey("Reader View");', []),
    ('run(R"(function () { return "Some words"; })");', []),
    ('db.execute("SELECT title FROM feeds WHERE id = ?");', []),
    ('static constexpr std::string_view kTitle = "Read Later";', ["Read Later"]),
    ('const char* id = "com.tarvelapp.internal.ReadLater";', []),
    ('// a comment with "Quoted Words" in it', []),
    ('#include "platform/foundation/Localization.h"', []),
    ('text.append(" unread items");', [" unread items"]),
    ('text.append(", ");', []),
    ('label->setText(fillingPlaceholder("%s unread items", count));', ["%s unread items"]),
    ('auto line = std::format("{} of {} feeds refreshed", done, all);', ["{} of {} feeds refreshed"]),
    ('auto key = std::format("{}/{}", folder, name);', []),
    ('header->setTitle("UNREAD");', ["UNREAD"]),
    ('header->setTitle("ALL ARTICLES");', ["ALL ARTICLES"]),
    ('request.setMethod("POST");', []),
]


def self_test():
    failures = []
    for source, expected in SELF_TEST:
        found = [text for _, text in unlocalized(source)]
        if found != expected:
            failures.append(f"{source}\n  flagged {found}, expected {expected}")
    if failures:
        print("find-unlocalized-texts.py reads these sources wrongly:\n" + "\n".join(failures), file=sys.stderr)
        return 1
    return 0


def main():
    if self_test():
        return 1
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    allowed = set()
    allowed_file = os.path.join(root, "po", "unlocalized-allowed.txt")
    if os.path.exists(allowed_file):
        with open(allowed_file, encoding="utf-8") as f:
            for entry in f:
                entry = entry.rstrip("\n")
                if entry and not entry.startswith("#"):
                    path, _, text = entry.partition("\t")
                    allowed.add((path, text))
    found = []
    for path in sources(root):
        with open(os.path.join(root, path), encoding="utf-8") as f:
            source = f.read()
        for line, text in unlocalized(source):
            if (path, text) not in allowed and (path, "*") not in allowed:
                if ("*", text) not in allowed:
                    found.append(f"{path}:{line}: \"{text}\"")
    if "--list" in sys.argv:
        print("\n".join(found))
        return 0
    if found:
        print("These texts reach a person without the text lookup (localizedString, localizedPlural, "
              "localizable): wrap them, or add \"path<TAB>text\" to po/unlocalized-allowed.txt if they are not "
              "shown or are a name:", file=sys.stderr)
        print("\n".join(found), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
