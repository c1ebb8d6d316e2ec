"""Native exception translation: the typed handlers of the XPath searches and the default
table, driven by a test-only extension that throws chosen native exceptions."""
import os
import sys

import pytest

from conftest import PACKAGE_PARENT

sys.path.insert(0, os.path.join(os.path.abspath(PACKAGE_PARENT), "testing"))
import pugiwrapper_probe as probe  # noqa: E402


@pytest.mark.parametrize("kind, message, expected_type, expected_args, last_entry", [
    ("xpath", b"Unknown axis", ValueError, ("Unknown axis",), "handle_xpath_exception"),
    ("xpath", b"", ValueError, ("",), "handle_xpath_exception"),
    ("runtime_error", b"boom", RuntimeError, ("boom",), "handle_runtime_error"),
    ("range_error", b"range", RuntimeError, ("range",), "handle_runtime_error"),
    ("bad_alloc", b"", Exception, None, "handle_anything"),
    ("logic_error", b"logic", Exception, ("logic",), "handle_anything"),
    ("logic_error", b"caf\xc3\xa9", Exception, ("Unknown error",), "handle_anything"),
    ("other", b"", RuntimeError, ("Unknown exception",), "custom_exception_handler"),
])
def test_dispatch_to_typed_handlers(kind, message, expected_type, expected_args, last_entry):
    with pytest.raises(BaseException) as info:
        probe.through_handler(kind, message)
    assert type(info.value) is expected_type
    if expected_args is not None:
        assert info.value.args == expected_args
    assert info.value.__context__ is None
    tb = info.value.__traceback__
    while tb.tb_next:
        tb = tb.tb_next
    assert tb.tb_frame.f_code.co_name == f"pugixml_cython.pugixml.{last_entry}"
    assert tb.tb_frame.f_code.co_filename == "src/pugixml_cython/pugiwrapper"


def test_non_ascii_message_of_typed_handlers_raises_decode_error():
    for kind in ("xpath", "runtime_error"):
        with pytest.raises(UnicodeDecodeError):
            probe.through_handler(kind, b"caf\xc3\xa9")


@pytest.mark.parametrize("kind, expected_type", [
    ("bad_alloc", MemoryError), ("bad_cast", TypeError), ("invalid_argument", ValueError),
    ("ios_failure", OSError), ("out_of_range", IndexError), ("overflow_error", OverflowError),
    ("range_error", ArithmeticError), ("runtime_error", RuntimeError),
    ("logic_error", RuntimeError), ("other", RuntimeError),
])
def test_default_table(kind, expected_type):
    with pytest.raises(BaseException) as info:
        probe.through_table(kind, b"text")
    assert type(info.value) is expected_type
    if kind not in ("bad_alloc", "bad_cast", "ios_failure", "other"):
        assert info.value.args == ("text",)
    if kind == "other":
        assert info.value.args == ("Unknown exception",)


def test_pending_python_exception_stands():
    with pytest.raises(KeyError, match="already pending"):
        probe.table_with_pending()


def test_handler_without_a_native_exception():
    with pytest.raises(SystemError, match="no native exception"):
        probe.handler_without_exception()
