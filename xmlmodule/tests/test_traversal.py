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


def reference_walk(element):
    """The walk written as plain nested Python generators: what the module's walk must match."""
    yield element
    for child in element:
        yield from reference_walk(child)


def delegation_chain(gen):
    """The generator and the open nested generators it delegates to. A plain generator still
    shows a nested one that has finished until it resumes; the module's walk shows None then."""
    chain = [gen]
    while (nested := chain[-1].gi_yieldfrom) is not None and not finished(nested):
        chain.append(nested)
    return chain


def finished(gen):
    return getattr(gen, "gi_suspended", True) is False and gen.gi_frame is None


def run_script(gen, script):
    """Applies (operation, level) steps to the level-th generator of the delegation chain and
    records what each gives and how deep the chain is afterwards."""
    seen = []
    for operation, level in script:
        chain = delegation_chain(gen)
        target = chain[min(level, len(chain) - 1)]
        try:
            if operation == "next":
                result = next(target).name
            elif operation == "send":
                result = target.send(1).name
            elif operation == "throw":
                result = target.throw(KeyError("k")).name
            else:
                result = target.close()
        except Exception as exc:  # noqa: BLE001 - the exception is the observed outcome
            result = type(exc).__name__
        seen.append((result, len(delegation_chain(gen))))
    return seen


DEEP_TREE = "<r><a><a1><x/><y/></a1><a2/></a><b><b1/></b><c/></r>"
N = [("next", 0)]
SCRIPTS = {
    "walk through": N * 9,
    "step a nested level": N * 4 + [("next", 1), ("next", 2), ("next", 1)] + N * 3,
    "nested level runs out": N * 3 + [("next", 2), ("next", 2), ("next", 2), ("next", 2)] + N * 4,
    "send into nested level": N * 3 + [("send", 2), ("send", 1)] + N * 2,
    "throw into nested level": N * 4 + [("throw", 2)] + N * 4,
    "throw into innermost": N * 4 + [("throw", 9)] + N * 2,
    "close nested level": N * 4 + [("close", 1), ("close", 1)] + N * 3,
    "close then throw": N * 3 + [("close", 2), ("throw", 2), ("next", 2)] + N * 2,
    "throw into the walk": N * 5 + [("throw", 0)] + N,
}


@pytest.mark.parametrize("script", SCRIPTS.values(), ids=SCRIPTS.keys())
def test_nested_generators_act_like_yield_from(load, script):
    root = load(DEEP_TREE).get_root()
    assert run_script(root.walk(), script) == run_script(reference_walk(root), script)


def test_nested_generator_objects(load):
    root = load(DEEP_TREE).get_root()
    gen = root.walk()
    assert gen.gi_yieldfrom is None and next(gen) is root and gen.gi_yieldfrom is None
    next(gen), next(gen)  # r, a, a1
    nested = gen.gi_yieldfrom
    assert nested is gen.gi_yieldfrom  # the same object while its level is open
    assert (nested.__name__, nested.__qualname__, type(nested)) == (
        "walk", "Element.walk", type(gen))
    inner = nested.gi_yieldfrom
    assert inner is nested.gi_yieldfrom and inner.gi_yieldfrom is None
    assert iter(inner) is inner and inner.gi_running is False
    assert [e.name for e in gen] == ["x", "y", "a2", "b", "b1", "c"]
    # Once their levels ended they hold nothing and act as finished generators.
    for ended in (nested, inner):
        assert gc.get_referents(ended) == [] and ended.gi_yieldfrom is None
        with pytest.raises(StopIteration):
            next(ended)
        assert ended.close() is None
        with pytest.raises(KeyError):
            ended.throw(KeyError("k"))
    assert gc.get_referents(gen) == []


def test_nested_generator_keeps_its_walk_alive(load):
    root = load(DEEP_TREE).get_root()
    gen = root.walk()
    next(gen), next(gen)
    nested = gen.gi_yieldfrom
    del gen
    gc.collect()
    assert [e.name for e in nested] == ["a1", "x", "y", "a2"]
    assert gc.get_referents(nested) == []
