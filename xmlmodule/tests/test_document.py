"""Document: loading, parser status texts, states, clearing and the root slot."""
import gc

import pytest

STATUS = [
    ("", "No document element found"),
    ("   \n\t", "No document element found"),
    ("<!-- only a comment -->", "No document element found"),
    ("<a></b>", "Start-end tags mismatch"),
    ("<a", "Error parsing start element tag"),
    ("<a b=1/>", "Error parsing element attribute"),
    ("<a><![CDATA[x</a>", "Error parsing CDATA section"),
    ("<a><!-- x</a>", "Error parsing comment"),
    ("<a></a", "Error parsing end element tag"),
]


@pytest.mark.parametrize("text, message", STATUS, ids=[m for _, m in STATUS])
def test_parse_failures_raise_the_status_text(px, text, message):
    doc = px.Document()
    doc.load_string("<old/>")
    old_root = doc.get_root()
    with pytest.raises(RuntimeError) as info:
        doc.load_string(text)
    assert info.value.args == (message,)
    assert not doc.has_document and not doc.has_root and doc.get_root() is None
    assert old_root.is_null and len(old_root) == 0
    # What the parser kept of the failed text stays readable (no Element is made from it).
    assert all(match is None for match in doc.xpath_findall("//* | //@*"))


@pytest.mark.parametrize("text", [
    "<a><b/></a>\0 anything <at all",
    "\ufeff<a><b/></a>",
    '<?xml version="1.0" encoding="ISO-8859-1"?><a><b/></a>',
], ids=["NUL ends the text", "BOM", "declared encoding ignored"])
def test_text_variants_load_like_the_plain_document(load, text):
    root = load(text).get_root()
    assert root.name == "a" and [c.name for c in root] == ["b"]


def test_non_ascii_text_round_trips(load):
    root = load("<été attr='ü'>naïve ✓</été>").get_root()
    assert (root.name, root.attributes, root.text) == ("été", {"attr": "ü"}, "naïve ✓")


def test_lone_surrogate_leaves_the_document_untouched(load):
    doc = load("<a><b/></a>")
    root = doc.get_root()
    doc.xpath_find("//b")  # fills the hash map
    with pytest.raises(UnicodeEncodeError):
        doc.load_string("<a>\ud800</a>")
    assert doc.has_root and doc.get_root() is root and doc.xpath_find("//b") is root[0]


def test_state_table(px):
    doc = px.Document()
    states = [("new", doc.has_document, doc.has_root)]
    doc.load_string("<a/>")
    states.append(("loaded", doc.has_document, doc.has_root))
    root = doc.get_root()
    states.append(("built", doc.has_document, doc.has_root))
    doc.__init__()
    states.append(("re-initialised", doc.has_document, doc.has_root))
    new_root = doc.get_root()
    states.append(("rebuilt", doc.has_document, doc.has_root))
    doc.clear()
    states.append(("cleared", doc.has_document, doc.has_root))
    assert doc.clear() is None
    assert states == [("new", False, False), ("loaded", True, False), ("built", True, True),
                      ("re-initialised", True, False), ("rebuilt", True, True),
                      ("cleared", False, False)]
    assert new_root is not root and not root.is_null and new_root.is_null


def test_root_identity_across_clear_and_reload(load):
    doc = load("<a><b x='1'>t</b></a>")
    root = doc.get_root()
    assert doc.get_root() is root
    child = root[0]
    doc.clear()
    assert doc.get_root() is None
    assert root.is_null and len(root) == 0 and root.parent is None and root.name == ""
    assert child.parent is root and child.name == "b" and child.attributes == {"x": "1"}
    doc.load_string("<c/>")
    assert doc.get_root() is not root and doc.get_root().name == "c"


def test_kept_elements_keep_their_text_after_the_document_is_gone(px):
    doc = px.Document()
    doc.load_string("<a><b>first text</b><c>more</c></a>")
    b, c = list(doc.get_root())
    doc.load_string("<z>" + "overwrite " * 1000 + "</z>")
    assert b.text == "first text" and repr(c) == "<Element name='c' attributes={} text='more'>"
    del doc
    gc.collect()
    assert b.text == "first text" and b.path == "/a/b"


def test_kept_element_outlives_its_cleared_tree(px):
    doc = px.Document()
    doc.load_string('<a><b k="v" j="w">text<c n="1"/></b><d>other</d></a>')
    c = doc.get_root()[0][0]
    doc.clear()
    del doc
    gc.collect()
    b = c.parent
    assert (c.name, c.path, c.attributes, c.text) == ("c", "/a/b/c", {"n": "1"}, None)
    assert (b.name, b.path, b.attributes, b.text) == ("b", "/a/b", {"j": "w", "k": "v"}, "text")
    assert b.parent.is_null and len(b.parent) == 0


def test_document_made_by_new_alone_is_a_valid_empty_document(px):
    doc = px.Document.__new__(px.Document, "ignored", key="ignored")
    assert not doc.has_document and not doc.has_root and doc.get_root() is None
    doc.load_string("<a><b/></a>")
    assert not doc.has_root
    assert doc.get_root().name == "a" and doc.has_root
    doc.clear()
    assert doc.xpath_findall("//*") == []


def test_subclass_without_base_init_works(px):
    class Lazy(px.Document):
        def __init__(self):
            pass

    doc = Lazy()
    doc.load_string("<a/>")
    assert doc.get_root().name == "a" and doc.xpath_find("/a") is doc.get_root()


def test_exclusions_survive_clear_and_load(load):
    doc = load("<a><![CDATA[x]]><b/></a>")
    doc.add_node_type_exclusion(4)
    doc.clear()
    doc.load_string("<a><![CDATA[x]]><b/></a>")
    assert [c.name for c in doc.get_root()] == ["b"]
