"""Element tree: shapes with and without exclusions, properties, length and indexing."""
import pytest

MIXED = "<a>x<b/>y<![CDATA[z]]><c/></a>"


def shape(element):
    return [(child.name, int(child.type), child.node_position) for child in element]


@pytest.mark.parametrize("exclusions, expected", [
    ([], [("b", 2, (0, 0)), ("", 4, (0, 1)), ("c", 2, (0, 2))]),
    ([4], [("b", 2, (0, 0)), ("c", 2, (0, 1))]),
    ([2], [("", 4, (0, 0))]),
    ([3, 5, 6, 7, 8, 1, -1, 99], [("b", 2, (0, 0)), ("", 4, (0, 1)), ("c", 2, (0, 2))]),
], ids=["none", "CDATA", "ELEMENT", "no effect"])
def test_tree_shapes(px, exclusions, expected):
    doc = px.Document()
    doc.set_node_type_exclusions(exclusions)
    doc.load_string(MIXED)
    root = doc.get_root()
    assert root.name == "a" and shape(root) == expected


def test_excluded_element_takes_its_subtree_along(px):
    doc = px.Document()
    doc.load_string("<r><s><![CDATA[inner]]><t/></s><![CDATA[top]]></r>")
    doc.add_node_type_exclusion(px.NodeType.NODE_ELEMENT)
    root = doc.get_root()
    assert [(c.type, c.path) for c in root] == [(px.NodeType.NODE_CDATA, "/r/")]


def test_exclusions_apply_only_to_the_next_build(px, load):
    doc = load(MIXED)
    root = doc.get_root()
    doc.add_node_type_exclusion(4)
    assert doc.get_root() is root and len(root) == 3
    doc.load_string(MIXED)
    assert len(doc.get_root()) == 2


@pytest.mark.parametrize("value, stored", [
    (2.9, 2), (True, 1), (-1, -1), (4, 4), (type("I", (), {"__int__": lambda s: 4})(), 4),
])
def test_exclusion_conversions(px, value, stored):
    doc = px.Document()
    doc.add_node_type_exclusion(value)
    doc.add_node_type_exclusion(value)
    doc.load_string("<a><![CDATA[z]]><b/></a>")
    kept = [int(c.type) for c in doc.get_root()]
    assert kept == [t for t in (4, 2) if t != stored]


@pytest.mark.parametrize("value, error, message", [
    (2 ** 31, OverflowError, None),
    (-(2 ** 31) - 1, OverflowError, None),
    ("4", TypeError, "an integer is required"),
    (None, TypeError, "an integer is required"),
    (type("X", (), {"__index__": lambda s: 4})(), TypeError, "an integer is required"),
    (type("F", (), {"__int__": lambda s: 4.0})(), TypeError,
     "__int__ returned non-int (type float)"),
])
def test_exclusion_conversion_errors(px, value, error, message):
    doc = px.Document()
    with pytest.raises(error) as info:
        doc.add_node_type_exclusion(value)
    if message:
        assert str(info.value) == message


def test_set_exclusions_stops_at_a_bad_item(px):
    doc = px.Document()
    doc.set_node_type_exclusions([2])
    with pytest.raises(TypeError, match="an integer is required"):
        doc.set_node_type_exclusions([4, "x", 2])
    doc.load_string(MIXED)
    assert [c.name for c in doc.get_root()] == ["b", "c"]  # 4 only: the old 2 is gone


def test_set_exclusions_survives_a_list_changed_by_int(px):
    items = []

    class Shrinker:
        def __int__(self):
            items.clear()
            return 4

    items.extend([Shrinker(), 2, 2])
    doc = px.Document()
    doc.set_node_type_exclusions(items)
    doc.load_string(MIXED)
    assert [c.name for c in doc.get_root()] == ["b", "c"]


FIXTURE = """<catalog xmlns:x="urn:x" z="26" a="1" B="2">
  <book id="b1" x:lang="en">Title one<note/>tail</book>
  <book id="b2"><note>inner</note>after</book>
  <empty/>
  <data><![CDATA[raw <text>]]></data>
</catalog>"""


def test_properties_of_a_fixture(px, load):
    root = load(FIXTURE).get_root()
    book1, book2, empty, data = root
    cdata = data[0]
    rows = [(e.name, e.path, e.text, e.has_text, e.is_empty, e.is_null, len(e)) for e in
            (root, book1, book2, empty, data, cdata)]
    assert rows == [
        ("catalog", "/catalog", None, False, False, False, 4),
        ("book", "/catalog/book", "Title one", True, False, False, 1),
        ("book", "/catalog/book", None, False, False, False, 1),
        ("empty", "/catalog/empty", None, False, False, False, 0),
        ("data", "/catalog/data", None, False, False, False, 1),
        ("", "/catalog/data/", None, False, False, False, 0),
    ]
    assert list(root.attributes.items()) == [("B", "2"), ("a", "1"), ("xmlns:x", "urn:x"),
                                             ("z", "26")]
    assert book1.attributes == {"id": "b1", "x:lang": "en"}
    assert cdata.type is px.NodeType.NODE_CDATA and root.type is px.NodeType.NODE_ELEMENT
    assert book1.parent is root and book1.root is root and cdata.root is root
    assert root.parent is None and root.root is root
    assert len({e.hash_value for e in root.walk()}) == 8 and all(e.hash_value > 0 for e in root.walk())
    assert not empty and root
    assert book1.attributes is not book1.attributes
    book1.attributes["id"] = "changed"
    assert book1.attributes["id"] == "b1"
    assert repr(book1) == "<Element name='book' attributes={'id': 'b1', 'x:lang': 'en'} text='Title one'>"


def test_null_element(px):
    e = px.Element(1, 2, key="ignored")
    assert (e.type, e.parent, e.name, e.path, e.text, e.is_empty, e.is_null, e.has_text,
            e.hash_value, e.attributes, len(e), bool(e), e.node_position) == \
        (px.NodeType.NODE_NULL, None, "", "", None, True, True, False, 0, {}, 0, False, (0,))
    assert e.root is e
    assert repr(e) == "<Element name='' attributes={} text=None>"


def test_duplicate_attribute_keeps_the_last_value(load):
    # The parser keeps both occurrences; the record's map keeps the later value.
    assert load('<a x="1" x="2"/>').get_root().attributes == {"x": "2"}


def test_invalid_utf8_in_attribute_raises(load):
    root = load("<a v='&#xD800;'/>").get_root()
    with pytest.raises(UnicodeDecodeError):
        root.attributes
    with pytest.raises(UnicodeDecodeError):
        repr(root)


def test_indexing(load):
    root = load("<r><a/><b/><c/></r>").get_root()
    assert root[0] is root[0] and root[-1].name == "c" and root[-3].name == "a"
    assert [e.name for e in reversed(root)] == ["c", "b", "a"]
    for bad in (3, -4, 2 ** 70):
        with pytest.raises(IndexError) as from_list:
            [None, None, None][bad]
        with pytest.raises(IndexError) as info:
            root[bad]
        assert str(info.value) == str(from_list.value)
    for bad, type_name in ((1.0, "float"), ("0", "str"), (None, "NoneType"), (slice(0, 1), "slice")):
        with pytest.raises(TypeError) as info:
            root[bad]
        assert str(info.value) == f"Argument 'index' has incorrect type (expected int, got {type_name})"


def test_every_element_has_its_own_children_list(px, load):
    import gc

    root = load("<r><a/><b><c/></b><d/></r>").get_root()
    elements = list(root.walk()) + [px.Element(), px.Element()]
    lists = [next(r for r in gc.get_referents(e) if isinstance(r, list)) for e in elements]
    assert len({id(children) for children in lists}) == len(elements)
    assert [len(children) for children in lists] == [3, 0, 1, 0, 0, 0, 0]


def test_paths_of_equal_names_under_different_parents(load):
    root = load("<r><x><y/></x><z><y><x/></y></z><x><y/></x><y/></r>").get_root()
    assert [e.path for e in root.walk()] == [
        "/r", "/r/x", "/r/x/y", "/r/z", "/r/z/y", "/r/z/y/x", "/r/x", "/r/x/y", "/r/y"]


def test_collector_reclaims_a_dropped_tree(px):
    import gc

    def elements():
        return sum(isinstance(o, px.Element) for o in gc.get_objects())

    gc.collect()
    before = elements()
    doc = px.Document()
    doc.load_string("<r><a><b/><c>t</c></a><d/></r>")
    walk = doc.get_root().walk()
    next(walk), next(walk)
    assert elements() == before + 5
    del doc, walk
    gc.collect()
    assert elements() == before
