"""Deep documents: building, walking, positions, paths and XPath without native recursion."""
import gc
import os
import subprocess
import sys
import textwrap

from conftest import PACKAGE_PARENT

DEPTH = 200_000


def test_deep_document(px):
    doc = px.Document()
    doc.load_string("<a>" * DEPTH + "<leaf>end</leaf>" + "</a>" * DEPTH)
    root = doc.get_root()
    count = 0
    for count, element in enumerate(root.walk(), 1):
        pass
    assert count == DEPTH + 1 and element.name == "leaf" and element.text == "end"
    assert element.root is root
    assert element.node_position == (0,) + (0,) * DEPTH
    assert doc.get_node_by_position(element.node_position) is element
    assert element.path == "/a" * DEPTH + "/leaf"
    assert doc.xpath_find("//leaf") is element
    matches = doc.xpath_findall("//a")
    assert len(matches) == DEPTH and matches[0] is root
    gen = root.walk()
    while next(gen) is not element:
        pass
    chain = [gen]  # one nested generator per open level, freed again without recursion
    while chain[-1].gi_yieldfrom is not None:
        chain.append(chain[-1].gi_yieldfrom)
    assert len(chain) == DEPTH + 1
    del chain, gen
    del matches, element, root
    doc.clear()
    gc.collect()


def test_paths_of_nested_elements_share_their_prefix():
    # 20,000 nested elements: full path copies per element would need about 400 MB.
    code = textwrap.dedent("""
        import resource, pugixml_cython.pugixml as px
        depth = 20_000
        before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
        doc = px.Document()
        doc.load_string("<a>" * depth + "</a>" * depth)
        root = doc.get_root()
        deepest = list(root.walk())[-1]
        assert len(deepest.path) == 2 * depth
        print((resource.getrusage(resource.RUSAGE_SELF).ru_maxrss - before) // 1024)
        """)
    env = dict(os.environ, PYTHONPATH=os.path.abspath(PACKAGE_PARENT))
    result = subprocess.run([sys.executable, "-c", code], env=env, capture_output=True,
                            text=True, timeout=120)
    assert result.returncode == 0, result.stderr
    assert int(result.stdout.strip()) < 100  # MB
