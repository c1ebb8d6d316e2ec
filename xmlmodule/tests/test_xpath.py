"""XPath searches: matches, what maps to None, library errors and their tracebacks."""
import traceback

import pytest

LIBRARY = "<library><book id='1'/><book id='2'/></library>"


def described(result):
    if isinstance(result, list):
        return [described(r) for r in result]
    return None if result is None else result.name or int(result.type)


@pytest.mark.parametrize("text, xpath, first, every", [
    (LIBRARY, "library/book", "book", ["book", "book"]),
    (LIBRARY, "/library/book", "book", ["book", "book"]),
    (LIBRARY, "//book", "book", ["book", "book"]),
    (LIBRARY, "book", None, []),
    (LIBRARY, "*", "library", ["library"]),
    (LIBRARY, "/", None, [None]),
    (LIBRARY, ".", None, [None]),
    (LIBRARY, "//book/attribute::id", None, []),
    (LIBRARY, "//book[@id='2']\0 trailing text", "book", ["book"]),
    ("<a>x<b/>y</a>", "/a/text()", None, [None, None]),
    ("<a>x<b/>y</a>", "/a/node()", None, [None, "b", None]),
    ("<a><![CDATA[x]]></a>", "/a/node()", 4, [4]),
    ("<a><b><c/></b></a>", "//c/ancestor::*", "a", ["b", "a"]),
], ids=lambda v: v if isinstance(v, str) and len(v) < 30 else None)
def test_matches(load, text, xpath, first, every):
    doc = load(text)
    assert described(doc.xpath_find(xpath)) == first
    assert described(doc.xpath_findall(xpath)) == every


def test_matches_are_the_trees_own_elements(load):
    doc = load(LIBRARY)
    assert not doc.has_root
    books = doc.xpath_findall("//book")
    root = doc.get_root()
    assert doc.has_root and books == list(root) and books[0] is root[0]
    assert doc.xpath_find("/library") is root


def test_search_that_matches_nothing_builds_nothing(load):
    doc = load(LIBRARY)
    assert doc.xpath_find("//missing") is None and doc.xpath_findall("//@id") == []
    assert not doc.has_root
    assert doc.xpath_find("/") is None and doc.has_root


def test_excluded_nodes_map_to_none(px):
    doc = px.Document()
    doc.add_node_type_exclusion(4)
    doc.load_string("<a><![CDATA[x]]><b/></a>")
    assert doc.xpath_find("/a/node()") is None
    assert described(doc.xpath_findall("/a/node()")) == [None, "b"]
    doc.add_node_type_exclusion(2)  # after the build: no change until the next load
    assert described(doc.xpath_findall("//b")) == ["b"]


def test_without_a_document(px):
    doc = px.Document()
    assert doc.xpath_find("not ( valid") is None
    assert doc.xpath_findall("//*") == [] and doc.xpath_findall("/") == [None]
    with pytest.raises(ValueError):
        doc.xpath_findall("not ( valid")
    with pytest.raises(RuntimeError):
        doc.load_string("<broken")
    assert doc.xpath_find("//*") is None and doc.xpath_findall("/") == [None]


def test_new_load_finds_only_the_new_tree(load):
    doc = load(LIBRARY)
    old = doc.xpath_find("//book")
    doc.load_string("<library><book/></library>")
    new = doc.xpath_find("//book")
    assert new is not old and new is doc.get_root()[0]


@pytest.mark.parametrize("xpath, message", [
    ("count(//a)", "Expression does not evaluate to node set"),
    ("'text'", "Expression does not evaluate to node set"),
    ("//a[1", "Expected ']' to match an opening '['"),
    ("$name", "Unknown variable: variable set is not provided"),
    ("//", "Unrecognized node test"),
    ("/a/bogus::b", "Unknown axis"),
    ("nofunc()", "Unrecognized function or wrong parameter count"),
])
def test_library_errors(load, xpath, message):
    doc = load(LIBRARY)
    for search in (doc.xpath_find, doc.xpath_findall):
        with pytest.raises(ValueError) as info:
            search(xpath)
        assert info.value.args == (message,)
    assert described(doc.xpath_findall("//book")) == ["book", "book"]


def test_traceback_tail_of_a_library_error(load):
    doc = load(LIBRARY)
    for search, name in ((doc.xpath_find, "xpath_find"), (doc.xpath_findall, "xpath_findall")):
        with pytest.raises(ValueError) as info:
            search("count(//book)")
        frames = [(f.name, f.filename) for f in traceback.extract_tb(info.value.__traceback__)]
        assert frames[-4:] == [
            (f"pugixml_cython.pugixml.Document.{name}", "src/pugixml_cython/pugixml"),
            (f"pugixml_cython.pugixml.Document._{name}", "src/pugixml_cython/pugixml"),
            ("pugixml_cython.pugixml.custom_exception_handler", "src/pugixml_cython/pugiwrapper"),
            ("pugixml_cython.pugixml.handle_xpath_exception", "src/pugixml_cython/pugiwrapper"),
        ]


def test_expression_that_cannot_be_encoded(px, load):
    with pytest.raises(UnicodeEncodeError):
        load(LIBRARY).xpath_find("//\ud800")
    assert px.Document().xpath_find("//\ud800") is None
    with pytest.raises(UnicodeEncodeError):
        px.Document().xpath_findall("//\ud800")
