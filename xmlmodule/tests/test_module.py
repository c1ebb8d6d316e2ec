"""Import and set-up: namespace, one module object per process, C-level table, retry."""
import ctypes
import importlib
import os
import subprocess
import sys
import textwrap

import pytest

from conftest import PACKAGE_PARENT

NAME = "pugixml_cython.pugixml"


def run_python(code):
    env = dict(os.environ, PYTHONPATH=os.path.abspath(PACKAGE_PARENT))
    return subprocess.run([sys.executable, "-c", textwrap.dedent(code)], env=env,
                          capture_output=True, text=True, timeout=60)


def test_namespace(px):
    import builtins
    import typing

    names = set(vars(px))
    assert {"Document", "Element", "NodeType", "sys", "Iterator", "Self", "__test__",
            "__pyx_capi__", "__builtins__"} <= names
    assert "typing" not in names and "NODE_ELEMENT" not in names
    assert px.__builtins__ is builtins
    assert px.__doc__ is None
    assert px.__test__ == {}
    assert px.Self is typing.Self and px.Iterator is typing.Iterator and px.sys is sys
    assert list(px.__pyx_capi__) == ["_attribute_map_to_dict"]
    capsule = px.__pyx_capi__["_attribute_map_to_dict"]
    get_name = ctypes.pythonapi.PyCapsule_GetName
    get_name.restype, get_name.argtypes = ctypes.c_char_p, [ctypes.py_object]
    assert get_name(capsule) == b"PyObject *(__pyx_t_14pugixml_cython_7pugixml_cpp_string_map &)"
    for cls in (px.Document, px.Element):
        vtable = vars(cls)["__pyx_vtable__"]
        assert type(vtable).__name__ == "PyCapsule" and get_name(vtable) is None


def test_reimport_gives_the_same_module_and_keeps_changes(px):
    px.added_by_test = 1
    try:
        del sys.modules[NAME]
        again = importlib.import_module(NAME)
        assert again is px and again.added_by_test == 1
    finally:
        sys.modules[NAME] = px
        del px.added_by_test


def test_exec_on_a_second_module_object_is_refused(px):
    api = ctypes.pythonapi
    api.PyModule_GetDef.restype = ctypes.c_void_p
    api.PyModule_GetDef.argtypes = [ctypes.py_object]
    api.PyModule_ExecDef.argtypes = [ctypes.py_object, ctypes.c_void_p]
    other = type(px)("other")
    with pytest.raises(RuntimeError, match="^Module 'pugixml' has already been imported. "
                                          "Re-initialisation is not supported.$"):
        api.PyModule_ExecDef(other, api.PyModule_GetDef(px))
    assert px.Document().has_document is False


def test_second_interpreter_is_refused():
    result = run_python(f"""
        import _xxsubinterpreters as interpreters
        import {NAME}
        interp = interpreters.create()
        try:
            interpreters.run_string(interp, "import {NAME}")
        except Exception as e:
            print(type(e).__name__, e)
        """)
    assert "Interpreter change detected - this module can only be loaded into one interpreter " \
           "per process." in result.stdout, result.stderr


def test_failed_import_can_be_retried():
    result = run_python(f"""
        import sys, types, typing
        sys.modules["typing"] = types.ModuleType("typing")
        sys.modules["typing"].Iterator = typing.Iterator   # Self is missing
        try:
            import {NAME}
        except ImportError as e:
            print("failed:", e)
        failed = sys.modules.get("{NAME}")
        print("registered after failure:", failed is not None)
        sys.modules["typing"] = typing
        sys.modules.pop("{NAME}", None)
        import {NAME} as m
        print("new object:", m is not failed, "works:", m.Document().has_document is False)
        """)
    assert "failed: cannot import name Self" in result.stdout, result.stderr
    assert "new object: True works: True" in result.stdout, result.stderr


def test_node_type_members_and_pseudo_members(px):
    import enum

    NodeType = px.NodeType
    assert [(m.name, m.value) for m in NodeType] == [
        ("NODE_NULL", 0), ("NODE_ELEMENT", 2), ("NODE_PCData", 3), ("NODE_CDATA", 4),
        ("NODE_COMMENT", 5), ("NODE_PI", 6), ("NODE_DECLARATION", 7), ("NODE_DOCTYPE", 8)]
    assert NodeType.__name__ == NodeType.__qualname__ == "NodeType"
    assert NodeType.__module__ == NAME
    assert NodeType.__doc__ == "Enumeration of XML node types\n    "
    (base,) = NodeType.__bases__
    assert base.__bases__ == (enum.IntEnum,) and type(NodeType) is type(enum.IntEnum)
    assert base.__qualname__ == "__Pyx_FlexibleEnumBase" and base.__module__ == "EnumBase"
    assert NodeType(2) is NodeType.NODE_ELEMENT
    assert repr(NodeType.NODE_ELEMENT) == "<NodeType.NODE_ELEMENT: 2>"

    one = NodeType(1)
    assert isinstance(one, NodeType) and int(one) == 1 and one.value == 1 and one.name is None
    assert repr(one) == "<NodeType: 1>" and NodeType(1) is one
    assert len(NodeType) == 8 and one not in list(NodeType)

    five = NodeType("5")
    assert int(five) == 5 and five._value_ == "5" and repr(five) == "<NodeType: '5'>"
    assert five is not NodeType(5)
    with pytest.raises(ValueError):
        NodeType("x")
    with pytest.raises(TypeError):
        NodeType(None)
    assert "x" not in NodeType._value2member_map_


def test_element_type_follows_the_module_global(px, load):
    root = load("<a/>").get_root()
    saved = px.NodeType
    try:
        class Other(__import__("enum").IntEnum):
            NODE_NULL = 0
            NODE_ELEMENT = 2
        px.NodeType = Other
        assert root.type is Other.NODE_ELEMENT
        del px.NodeType
        with pytest.raises(NameError, match="name 'NodeType' is not defined"):
            root.type
    finally:
        px.NodeType = saved
    assert root.type is saved.NODE_ELEMENT
