"""Iteration over children and the pre-order walk, as generator objects."""
import collections.abc
import gc

import pytest

TREE = "<r><a><a1/><a2/></a><b/></r>"


def names(items):
    return [e.name for e in items]


def test_orders(load):
    root = load(TREE).get_root()
    a = root[0]
    assert names(root.walk()) == ["r", "a", "a1", "a2", "b"]
    assert names(root) == ["a", "b"] and names(a.walk()) == ["a", "a1", "a2"]
    assert names(a[0].walk()) == ["a1"] and list(a[0]) == []
    assert list(root) == [root[i] for i in range(len(root))]
    assert list(root.walk())[1] is root[0]


def test_generator_objects(load):
    root = load(TREE).get_root()
    walk, children = root.walk(), iter(root)
    assert isinstance(walk, collections.abc.Generator)
    assert (walk.__name__, walk.__qualname__) == ("walk", "Element.walk")
    assert (children.__name__, children.__qualname__) == ("__iter__", "Element.__iter__")
    assert iter(walk) is walk and walk.gi_running is False
    first, second = root.walk(), root.walk()
    assert next(first) is root and next(first).name == "a" and next(second) is root


def test_send_and_finish(load):
    root = load(TREE).get_root()
    gen = root.walk()
    with pytest.raises(TypeError, match="^can't send non-None value to a just-started generator$"):
        gen.send(1)
    with pytest.raises(StopIteration):
        next(gen)
    gen = root.walk()
    assert gen.send(None) is root and gen.send(1).name == "a"
    assert names(gen) == ["a1", "a2", "b"]
    for _ in range(2):
        with pytest.raises(StopIteration):
            next(gen)


def test_throw_and_close(load):
    root = load(TREE).get_root()
    gen = root.walk()
    assert names([next(gen), next(gen), next(gen)]) == ["r", "a", "a1"]
    with pytest.raises(KeyError):
        gen.throw(KeyError("x"))
    with pytest.raises(StopIteration):
        next(gen)
    gen = root.walk()
    next(gen)
    with pytest.raises(RuntimeError, match="generator raised StopIteration"):
        gen.throw(StopIteration)
    gen = iter(root)
    next(gen)
    assert gen.close() is None and gen.close() is None
    with pytest.raises(StopIteration):
        next(gen)
    assert root.walk().close() is None


def test_clear_during_iteration(load):
    doc = load("<r><a><a1/><a2/></a><b/></r>")
    root = doc.get_root()
    children = iter(root)
    assert next(children).name == "a"
    walk = root.walk()
    assert names([next(walk), next(walk), next(walk)]) == ["r", "a", "a1"]
    fresh = root.walk()
    doc.clear()
    with pytest.raises(StopIteration):
        next(children)
    assert names(walk) == ["a2"]  # rest of the first subtree, then the emptied root ends it
    assert [e.is_null for e in fresh] == [True]
    doc.load_string("<n><m/></n>")
    doc.get_root()
    assert list(walk) == []


def test_finished_generators_release_the_tree(load):
    root = load(TREE).get_root()
    gen = root.walk()
    next(gen)
    next(gen)
    assert root in gc.get_referents(gen)
    list(gen)
    assert gc.get_referents(gen) == []


def test_walk_arguments(load):
    root = load(TREE).get_root()
    with pytest.raises(TypeError, match=r"^walk\(\) takes exactly 0 positional arguments \(1 given\)$"):
        root.walk(1)
    with pytest.raises(TypeError, match=r"^walk\(\) got an unexpected keyword argument 'depth'$"):
        root.walk(depth=1)
