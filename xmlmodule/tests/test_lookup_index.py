"""The native index beside the hash map: searches answer what the map holds through every change
of it, across a document large enough for many buckets; and the index's own table, driven with
chosen keys through the test-only extension."""
import gc
import os
import sys

import pytest

from conftest import PACKAGE_PARENT

sys.path.insert(0, os.path.join(os.path.abspath(PACKAGE_PARENT), "testing"))
import pugiwrapper_probe as probe  # noqa: E402

BIG = "<r>" + "".join(f"<a i='{i}'>t<b/><![CDATA[c]]><c><b/></c></a>" for i in range(6000)) + "</r>"
# The same elements, each after a text: nodes that were elements before are texts now.
SHIFTED = "<r>" + "".join(f"x<a i='{i}'>t<b/><![CDATA[c]]><c><b/></c></a>" for i in range(6000)) + "</r>"


def test_large_document_matches_are_the_trees_own_elements(load):
    doc = load(BIG)
    every = doc.xpath_findall("//b")
    root = doc.get_root()
    walked = [e for e in root.walk() if e.name == "b"]
    assert len(every) == 12000 and all(m is e for m, e in zip(every, walked))
    assert doc.xpath_find("//a[@i='5999']/c") is root[5999][2]
    nodes = doc.xpath_findall("/r/a[last()]/node()")  # text, b, CDATA, c
    assert [n if n is None else n.name or int(n.type) for n in nodes] == [None, "b", 4, "c"]


def hash_map(doc):
    return next(o for o in gc.get_referents(doc) if isinstance(o, dict))


def reinitialise(doc):
    doc.__init__()


def reload(doc):
    doc.clear()
    doc.load_string(SHIFTED)


def point_b_at_root(doc):
    first_b = doc.get_root()[0][0]
    hash_map(doc)[first_b.hash_value] = doc.get_root()


@pytest.mark.parametrize("change, first_b", [
    (reinitialise, lambda root: root[0][0]),
    (reload, lambda root: root[0][0]),
    (point_b_at_root, lambda root: root),  # the map is the truth, even when changed from outside
], ids=lambda v: getattr(v, "__name__", None))
def test_searches_answer_what_the_map_holds_after_it_changes(load, change, first_b):
    doc = load(BIG)
    doc.xpath_findall("//b")  # fills the map (and the index)
    change(doc)
    found = doc.xpath_find("//b")
    assert found is first_b(doc.get_root())
    assert doc.xpath_findall("//b")[0] is found
    texts = doc.xpath_findall("//text()")  # character data and CDATA, which are Elements
    assert texts.count(None) >= 6000 and all(t is None or int(t.type) == 4 for t in texts)


DENSE = [(k, f"v{k}") for k in range(1 << 20, (1 << 20) + 3000, 2)]


@pytest.mark.parametrize("entries, queries, change_after, expected", [
    (DENSE, [1 << 20, (1 << 20) + 2998, (1 << 20) + 1, (1 << 20) + 3000, 0, 2**64 - 1], False,
     ["v1048576", "v1051574", None, None, None, None]),
    # runs far apart, each dense (the parser's pages)
    ([(k + run * 2**40, run) for run in range(40) for k in range(300)], [2**40 + 299, 39 * 2**40,
                                                                         2**40 + 300], False,
     [1, 39, None]),
    ([(7, "first"), (7, "second")], [7], False, ["second"]),  # the later entry wins, as in the dict
    ([(k << 24, k) for k in range(200)], [0], False, None),  # too scattered: the index gives up
    (DENSE, [1 << 20], True, None),  # the dict changed after the fill
    ([], [5], False, [None]),
], ids=["dense", "runs far apart", "same key twice", "scattered", "dict changed", "empty"])
def test_index_table(entries, queries, change_after, expected):
    assert probe.index_lookups(entries, queries, change_after) == expected
