"""Positions: node_position, find_from_position, get_node_by_position."""
import pytest

DOC = "<r>t<a><a1/><a2/><a3/></a>u<b/></r>"


@pytest.fixture
def doc(load):
    return load(DOC)


def test_every_element_round_trips_its_position(doc):
    root = doc.get_root()
    positions = {e.name: e.node_position for e in root.walk()}
    assert positions == {"r": (0,), "a": (0, 0), "a1": (0, 0, 0), "a2": (0, 0, 1),
                         "a3": (0, 0, 2), "b": (0, 1)}
    for e in root.walk():
        assert doc.get_node_by_position(e.node_position) is e
        assert root[0][2].find_from_position(e.node_position) is e


class Two:
    def __index__(self):
        return 1


@pytest.mark.parametrize("position, expected", [
    ((), "r"), ((0,), "r"), ((7,), "r"), (("x", 0), "a"), ((0, 0, 2), "a3"),
    ((0, -1), None), ((0, 2), None), ((0, 2 ** 70), None), ((0, 0, 0, 0), None),
    ((0, 1.9), "b"), ((0, True), "b"), ((0, Two()), "b"),
])
def test_find_from_position_inputs(doc, position, expected):
    found = doc.get_root()[1].find_from_position(position)
    assert (found.name if found is not None else None) == expected


@pytest.mark.parametrize("position, message", [
    ((0, "1"), "Expected int, got str"),
    ((0, None), "'<' not supported between instances of 'NoneType' and 'int'"),
    ([0, 1], "Argument 'position' has incorrect type (expected tuple, got list)"),
    (None, "Argument 'position' has incorrect type (expected tuple, got NoneType)"),
])
def test_find_from_position_errors(doc, position, message):
    with pytest.raises(TypeError) as info:
        doc.get_root().find_from_position(position)
    assert str(info.value) == message
    if position is None or isinstance(position, tuple):  # passes the Document's own check
        with pytest.raises(TypeError) as info:
            doc.get_node_by_position(position)
        assert str(info.value) == message


def test_get_node_by_position_without_a_document(px):
    doc = px.Document()
    assert doc.get_node_by_position((0,)) is None and doc.get_node_by_position(None) is None
    with pytest.raises(TypeError):
        doc.get_node_by_position([0])


def test_get_node_by_position_builds_the_tree(load):
    doc = load(DOC)
    assert not doc.has_root
    b = doc.get_node_by_position((0, 1))
    assert doc.has_root and doc.get_root()[1] is b


def test_positions_skip_text_and_excluded_nodes(px):
    doc = px.Document()
    doc.add_node_type_exclusion(4)
    doc.load_string("<r><![CDATA[c]]>x<a/>y<b/></r>")
    assert [e.node_position for e in doc.get_root()] == [(0, 0), (0, 1)]


def test_positions_after_clear(doc):
    root = doc.get_root()
    a2 = root[0][1]
    doc.clear()
    assert a2.node_position == (0, 0, 1)
    assert a2.find_from_position(()) is root and a2.find_from_position((0,)) is root
    assert a2.find_from_position((0, 0)) is None
    assert root.node_position == (0,)


def test_standalone_element(px):
    e = px.Element()
    assert e.find_from_position(()) is e and e.find_from_position((0,)) is e
    assert e.find_from_position((0, 0)) is None
