"""Reading the documentation texts out of the binding layer's docstrings."""

import re


def doc_texts(obj):
    """The documentation paragraphs of a function or method, one per overload, without
    the signature lines the binding layer puts before each."""
    doc = obj.__doc__ or ""
    name = obj.__name__
    signature = re.compile(r"^(\d+\. )?" + re.escape(name) + r"\(")
    texts = []
    for line in doc.splitlines():
        line = line.strip()
        if not line or line == "Overloaded function." or signature.match(line):
            continue
        texts.append(line)
    return texts
