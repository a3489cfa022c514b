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


def check_method_docs(test, cls, table, ignore=()):
    """Asserts that `cls` registers the methods of `table` (name, texts), in that order,
    each carrying its texts."""
    registered = [n for n in vars(cls) if not n.startswith("_") and n not in ignore]
    test.assertEqual(registered, [name for name, _ in table], cls.__name__)
    for name, texts in table:
        with test.subTest(cls=cls.__name__, method=name):
            test.assertEqual(doc_texts(getattr(cls, name)), texts)
