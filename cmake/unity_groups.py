#!/usr/bin/env python3
"""Puts the sources of one target into unity groups whose files share no
file-local name, so that compiling a group as one unit cannot clash.

Usage: unity_groups.py MAX_FILES MANIFEST

MANIFEST holds one line per source: "TARGET<TAB>SOURCE". Prints one line
per source that goes into a group: "TARGET<TAB>GROUP<TAB>SOURCE". A source
printed in no group is compiled alone.

File-local names are what a source declares directly inside an anonymous
namespace, what it declares "static" at namespace scope, the aliases it
declares at namespace scope and the macros it defines. Two sources that
share such a name never meet in one group. A source that opens namespaces
to the sources after it ("using namespace" at namespace scope) meets only
sources that open the same ones. The scan is a small tokenizer, not a
compiler: it errs towards seeing a clash, which costs a group, never a
build.
"""
import re
import sys

TOKEN = re.compile(r'''
    (?P<comment>//[^\n]*|/\*.*?\*/)
  | (?P<string>(?:u8|u|U|L)?R"(?P<delim>[^(\s]*)\(.*?\)(?P=delim)"
             |(?:u8|u|U|L)?"(?:\\.|[^"\\\n])*"
             |(?:u8|u|U|L)?'(?:\\.|[^'\\\n])*')
  | (?P<directive>^[ \t]*\#[^\n]*(?:\\\n[^\n]*)*)
  | (?P<ident>[A-Za-z_]\w*)
  | (?P<number>\d[\w.']*)
  | (?P<punct>::|->|[{}()\[\];=<>,])
  | (?P<other>\S)
''', re.S | re.M | re.X)
DEFINE = re.compile(r'^[ \t]*#[ \t]*define[ \t]+([A-Za-z_]\w*)')
TYPE_KEYS = ('struct', 'class', 'union', 'enum')
ALL_CAPS = re.compile(r'^[A-Z][A-Z0-9_]*$')


def tokens(text):
    for m in TOKEN.finditer(text):
        kind = m.lastgroup
        if kind in ('comment',):
            continue
        if kind == 'delim':
            kind = 'string'
        yield kind, m.group(0)


def skip_template(head):
    """head without a leading "template <...>"."""
    if not head or head[0][1] != 'template':
        return head
    depth = 0
    for i, (_, text) in enumerate(head[1:], 1):
        if text == '<':
            depth += 1
        elif text == '>':
            depth -= 1
            if depth == 0:
                return head[i + 1:]
    return []


def skip_attributes(head):
    """head without its [[...]] attributes."""
    out = []
    depth = 0
    for i, token in enumerate(head):
        if token[1] == '[' and (depth > 0 or (i + 1 < len(head) and head[i + 1][1] == '[')):
            depth += 1
        elif token[1] == ']' and depth > 0:
            depth -= 1
        elif depth == 0:
            out.append(token)
    return out


def declared_name(head):
    """The name a declaration head (its tokens before any '=' initializer,
    '{' body or ';') declares; None when it declares nothing of its own."""
    head = skip_template(skip_attributes(head))
    words = [t for k, t in head if k == 'ident']
    if not words or 'operator' in words:
        return None
    for key in TYPE_KEYS:
        if key in words:
            rest = [w for w in words[words.index(key) + 1:] if w not in ('class', 'struct', 'final', 'alignas')]
            return rest[0] if rest else None
    # The identifier before the first '(' or '[' outside template brackets;
    # else the last identifier.
    angle = 0
    last = None
    for kind, text in head:
        if text == '<':
            angle += 1
        elif text == '>':
            angle = max(0, angle - 1)
        elif angle == 0 and text in ('(', '['):
            return last
        if kind == 'ident':
            last = text
    return last


def file_local_names(text):
    """(names, usings): the file-local names of a source, each mapped to None
    (any other source's same name clashes) or to the namespace an alias
    names (only a different one clashes); and the namespaces its "using
    namespace" directives at namespace scope open to the sources after it."""
    names = {}
    usings = set()
    for line in text.splitlines():
        m = DEFINE.match(line)
        if m:
            names['#' + m.group(1)] = None
    # scopes: 'anon', 'ns' (a named namespace or the global one) or 'body'.
    scopes = ['ns']
    head = []

    def declare(head, scope, body):
        head = skip_attributes(head)
        words = [t for k, t in head if k == 'ident']
        values = [t for _, t in head]
        if not words:
            return
        if words[0] == 'namespace' and '=' in values:
            # namespace fs = std::filesystem; the same alias twice is fine.
            names.setdefault(words[1], ''.join(values[values.index('=') + 1:]))
            return
        if words[0] == 'using':
            if '=' in values and len(head) > 1:
                names[head[1][1]] = None  # an alias, at any namespace scope
            elif len(words) > 1:
                # A using-declaration may repeat, but clashes with a name of
                # another source's own.
                names.setdefault(words[-1], ''.join(values[1:]))
            return
        if words[0] == 'typedef':
            names[words[-1]] = None
            return
        if scope != 'anon' and words[0] != 'static':
            return
        cut = values.index('=') if '=' in values else len(head)
        name = declared_name(head[:cut])
        # All capitals: a macro's use (TEST, TEST_F), not a declaration.
        if name and not ALL_CAPS.match(name) and name != 'static_assert':
            names[name] = None

    for kind, text_ in tokens(text):
        if kind == 'directive':
            continue
        scope = scopes[-1]
        if scope == 'body':
            if text_ == '{':
                scopes.append('body')
            elif text_ == '}':
                scopes.pop()
            continue
        words = [t for k, t in head if k == 'ident']
        if text_ == '{':
            if words[:1] == ['namespace'] or words[:2] == ['inline', 'namespace']:
                named = len(words) > (2 if words[0] == 'inline' else 1)
                scopes.append('ns' if named else 'anon')
            elif words[:1] == ['extern'] and any(k == 'string' for k, _ in head):
                scopes.append(scope)  # extern "C" { keeps the scope
            else:
                declare(head, scope, True)
                scopes.append('body')
            head = []
        elif text_ == '}':
            if len(scopes) > 1:
                scopes.pop()
            head = []
        elif text_ == ';':
            if words[:2] == ['using', 'namespace']:
                usings.add(''.join(t for _, t in head[2:]))
            elif head:
                declare(head, scope, False)
            head = []
        else:
            head.append((kind, text_))
    return names, frozenset(usings)


def clash(a, b):
    for name in a.keys() & b.keys():
        if a[name] is None or b[name] is None or a[name] != b[name]:
            return True
    return False


def group(sources, limit):
    """The groups of one target's sources, each a list of two or more."""
    groups = []  # each: [usings, names, sources]
    for source in sources:
        try:
            with open(source, encoding='utf-8', errors='replace') as f:
                names, usings = file_local_names(f.read())
        except OSError:
            continue
        for candidate in groups:
            if candidate[0] == usings and len(candidate[2]) < limit and not clash(candidate[1], names):
                candidate[1].update(names)
                candidate[2].append(source)
                break
        else:
            groups.append([usings, dict(names), [source]])
    return [members for _, _, members in groups if len(members) > 1]


def main(argv):
    if len(argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    limit = max(1, int(argv[1]))
    targets = {}
    with open(argv[2], encoding='utf-8') as manifest:
        for line in manifest:
            fields = line.rstrip('\n').split('\t')
            if len(fields) == 2:
                targets.setdefault(fields[0], []).append(fields[1])
    for target, sources in targets.items():
        for index, members in enumerate(group(sources, limit)):
            for source in members:
                print(f'{target}\t{index}\t{source}')
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
