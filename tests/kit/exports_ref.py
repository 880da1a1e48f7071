"""The rows of docs/exports.md, the export reference written from the table."""
import re


def rows(md):
    """Yields (name, family, [argument types], result type) for every export."""
    for line in open(md, encoding="utf-8"):
        m = re.match(r"\| `([^`]+)` \| (\w+) \|(.*?)-> (\S+)", line)
        if m:
            name, family, args, result = m.groups()
            yield name, family, [a.strip().split()[0] for a in args.split(",") if a.strip()], result


def aliases(md):
    """name -> decorated alias, from the reference's alias column."""
    found = {}
    for line in open(md, encoding="utf-8"):
        m = re.match(r"\| `([^`]+)` \|.*?\| `(P\$[^`]+)` \|", line)
        if m:
            found[m.group(1)] = m.group(2)
    return found


def stem(name):
    """The name without its family: stdea, _cea and ea are "ea"; pstdead is
    "pead", pceas "peas"."""
    for prefix, keep in (("std", ""), ("_c", ""), ("pstd", "p"), ("pc", "p")):
        if name.startswith(prefix):
            return keep + name[len(prefix):]
    return name
