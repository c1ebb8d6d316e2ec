"""Class registration: method functions, signatures, argument errors, pickling refusal."""
import copy
import inspect
import pickle
import weakref

import pytest

NAME = "pugixml_cython.pugixml"

# (class, method, parameters after self, annotations in order)
SIGNATURES = [
    ("Document", "add_node_type_exclusion", ["node_type"],
     {"node_type": "NodeType", "return": "None"}),
    ("Document", "set_node_type_exclusions", ["node_types"],
     {"node_types": "list[NodeType]", "return": "None"}),
    ("Document", "load_string", ["xml_string"], {"return": "None"}),
    ("Document", "clear", [], {"return": "None"}),
    ("Document", "get_root", [], {"return": "Element | None"}),
    ("Document", "get_node_by_position", ["node_position"], {"return": "Element | None"}),
    ("Document", "xpath_find", ["xpath"], {"return": "Element | None"}),
    ("Document", "xpath_findall", ["xpath"], {"return": "list[Element]"}),
    ("Element", "find_from_position", ["position"],
     {"position": "tuple[int, ...]", "return": "Self | None"}),
    ("Element", "walk", [], {"return": "Iterator[Self]"}),
]


@pytest.mark.parametrize("cls_name, method, params, annotations", SIGNATURES,
                         ids=[f"{c}.{m}" for c, m, _, _ in SIGNATURES])
def test_method_function(px, cls_name, method, params, annotations):
    cls = getattr(px, cls_name)
    fn = vars(cls)[method]
    assert fn.__name__ == method and fn.__qualname__ == f"{cls_name}.{method}"
    assert fn.__module__ == NAME and fn.__globals__ is vars(px)
    assert list(fn.__annotations__.items()) == list(annotations.items())
    assert fn.__defaults__ is None and fn.__kwdefaults__ is None and fn.__closure__ is None
    assert fn.__code__.co_name == method
    assert fn.__code__.co_filename == "src/pugixml_cython/pugixml"
    assert bool(fn.__code__.co_flags & inspect.CO_GENERATOR) == (method == "walk")
    assert fn.__doc__.endswith("\n        ")
    sig = inspect.signature(fn)
    assert list(sig.parameters) == ["self"] + params
    assert all(p.kind is p.POSITIONAL_OR_KEYWORD and p.default is p.empty
               for p in sig.parameters.values())
    assert sig.return_annotation == annotations["return"]
    instance = cls()
    assert list(inspect.signature(getattr(instance, method)).parameters) == params
    with pytest.raises(TypeError, match=rf"^{method}\(\) needs an argument$"):
        fn()
    with pytest.raises(TypeError):
        fn(object(), *([None] * len(params)))  # a foreign self is never read as an instance


def test_docstrings(px):
    assert px.Document.__doc__ == "An XML document loader and handler class\n    "
    assert px.Element.__doc__.startswith("A single XML element within the document.\n\n")
    assert len(px.Element.__doc__) == 610
    assert px.Document.get_node_by_position.__doc__ == (
        "Get the XML node represented by its :attr:`~Element.node_position`\n        ")
    assert px.Document.has_root.__doc__ == (
        "Whether the root element has been built\n        (using the :meth:`get_root` method)\n"
        "        ")


ARGUMENT_ERRORS = [
    (lambda d: d.load_string(), "load_string() takes exactly 1 positional argument (0 given)"),
    (lambda d: d.load_string("<a/>", "<b/>"),
     "load_string() takes exactly 1 positional argument (2 given)"),
    (lambda d: d.load_string("<a/>", xml_string="<a/>"),
     "load_string() got multiple values for keyword argument 'xml_string'"),
    (lambda d: d.load_string(text="<a/>"),
     "load_string() takes exactly 1 positional argument (0 given)"),
    (lambda d: d.load_string("<a/>", text="x"),
     "load_string() got an unexpected keyword argument 'text'"),
    (lambda d: d.load_string(None),
     "Argument 'xml_string' has incorrect type (expected str, got NoneType)"),
    (lambda d: d.load_string(b"<a/>"),
     "Argument 'xml_string' has incorrect type (expected str, got bytes)"),
    (lambda d: d.load_string(type("S", (str,), {})("<a/>")),
     "Argument 'xml_string' has incorrect type (expected str, got S)"),
    (lambda d: d.clear(1), "clear() takes exactly 0 positional arguments (1 given)"),
    (lambda d: d.get_root(x=1), "get_root() got an unexpected keyword argument 'x'"),
    (lambda d: d.add_node_type_exclusion(),
     "add_node_type_exclusion() takes exactly 1 positional argument (0 given)"),
    (lambda d: d.set_node_type_exclusions((4,)),
     "Argument 'node_types' has incorrect type (expected list, got tuple)"),
    (lambda d: d.get_node_by_position([0]),
     "Argument 'node_position' has incorrect type (expected tuple, got list)"),
    (lambda d: d.get_node_by_position(type("T", (tuple,), {})()),
     "Argument 'node_position' has incorrect type (expected tuple, got T)"),
    (lambda d: d.xpath_find(xpath=None),
     "Argument 'xpath' has incorrect type (expected str, got NoneType)"),
    (lambda d: d.xpath_findall(query="//a"),
     "xpath_findall() takes exactly 1 positional argument (0 given)"),
    (lambda d: d.__init__(1), "__init__() takes exactly 0 positional arguments (1 given)"),
    (lambda d: d.__init__(a=1), "__init__() got an unexpected keyword argument 'a'"),
    # The pickling refusals bind their arguments like every other method.
    (lambda d: d.__reduce__(1), "__reduce__() takes exactly 0 positional arguments (1 given)"),
    (lambda d: d.__reduce__(protocol=2),
     "__reduce__() got an unexpected keyword argument 'protocol'"),
    (lambda d: d.__setstate__(), "__setstate__() takes exactly 1 positional argument (0 given)"),
    (lambda d: d.__setstate__(1, 2),
     "__setstate__() takes exactly 1 positional argument (2 given)"),
    (lambda d: d.__setstate__(1, state=2),
     "__setstate__() got multiple values for keyword argument 'state'"),
    (lambda d: d.__setstate__(1, x=2), "__setstate__() got an unexpected keyword argument 'x'"),
    (lambda d: d.get_root().__reduce__(None),
     "__reduce__() takes exactly 0 positional arguments (1 given)"),
    (lambda d: d.get_root().__setstate__(),
     "__setstate__() takes exactly 1 positional argument (0 given)"),
    (lambda d: d.get_root().__setstate__(1, 2),
     "__setstate__() takes exactly 1 positional argument (2 given)"),
]


@pytest.mark.parametrize("call, message", ARGUMENT_ERRORS, ids=[m for _, m in ARGUMENT_ERRORS])
def test_argument_errors(px, call, message):
    doc = px.Document()
    doc.load_string("<keep/>")
    with pytest.raises(TypeError) as info:
        call(doc)
    assert str(info.value) == message
    assert doc.has_document and doc.get_root().name == "keep"


def test_subclass_note_only_where_it_belongs(px, load):
    root = load("<a><b/></a>").get_root()
    with pytest.raises(TypeError) as info:
        px.Document().set_node_type_exclusions(type("L", (list,), {})())
    assert str(info.value).startswith(
        "Argument 'node_types' has incorrect type (expected list, got L). Subclasses of")
    with pytest.raises(TypeError) as info:
        root[True]
    assert str(info.value).startswith(
        "Argument 'index' has incorrect type (expected int, got bool). Subclasses of")
    with pytest.raises(TypeError) as info:
        root.find_from_position(type("T", (tuple,), {})((0,)))
    assert "(expected tuple, got T). Subclasses of" in str(info.value)


def test_arguments_by_keyword(px):
    doc = px.Document()
    doc.load_string(xml_string="<a><b/></a>")
    doc.add_node_type_exclusion(node_type=4)
    doc.set_node_type_exclusions(node_types=[4])
    root = doc.get_root()
    assert doc.get_node_by_position(node_position=(0, 0)) is root[0]
    assert root.find_from_position(position=(0, 0)) is root[0]
    assert doc.xpath_find(xpath="/a") is root and doc.xpath_findall(xpath="/a") == [root]
    assert px.Document.clear(doc) is None


@pytest.mark.parametrize("make", [lambda px: px.Document(),
                                  lambda px: px.Element(),
                                  lambda px: type("Sub", (px.Document,), {})()],
                         ids=["Document", "Element", "Document subclass"])
def test_pickling_and_copying_refused(px, make):
    obj = make(px)
    message = "^no default __reduce__ due to non-trivial __cinit__$"
    for action in (pickle.dumps, copy.copy, copy.deepcopy, lambda o: o.__reduce__(),
                   lambda o: o.__setstate__(None), lambda o: o.__setstate__(state=None)):
        with pytest.raises(TypeError, match=message):
            action(obj)


def test_objects_have_no_dict_or_weakrefs(px, load):
    doc = load("<a/>")
    for obj in (doc, doc.get_root()):
        with pytest.raises(AttributeError):
            obj.extra = 1
        with pytest.raises(TypeError):
            weakref.ref(obj)
    for name in ("has_document", "has_root"):
        with pytest.raises(AttributeError):
            setattr(doc, name, True)
    for name in ("name", "type", "text", "parent", "node_position"):
        with pytest.raises(AttributeError):
            setattr(doc.get_root(), name, None)


def test_classes_can_be_subclassed(px):
    class MyDocument(px.Document):
        pass

    class MyElement(px.Element):
        pass

    doc = MyDocument()
    doc.load_string("<a><b/></a>")
    assert doc.get_root()[0].name == "b"
    assert list(MyElement().walk())[0].is_null
