"""Against a real server on a socket: sockets dropped by the drop hook close uncleanly, and the hook
answers once their handlers have ended; the close hook closes them cleanly with the code asked for."""

import asyncio
import json
import socket
import threading
import time

import httpx
import pytest
import uvicorn
import websockets

from app.knobs import Knobs
from app.main import create_app
from app.sockets import Hub
from conftest import WAIT_S, run_within, within

MARKER = {"type": "status", "status": "marker"}


@pytest.fixture
def server():
    """The stand-in with its test hooks, served by uvicorn on a port of its own in this process (so
    a test can slow a part of it down)."""
    sock = socket.socket()
    sock.bind(("127.0.0.1", 0))
    port = sock.getsockname()[1]
    config = uvicorn.Config(create_app(Knobs(test_hooks=True)), log_level="warning", lifespan="on")
    served = uvicorn.Server(config)
    thread = threading.Thread(target=served.run, kwargs={"sockets": [sock]}, daemon=True)
    thread.start()
    deadline = time.monotonic() + WAIT_S
    while not served.started:
        assert thread.is_alive(), "server ended while starting"
        assert time.monotonic() < deadline, f"server did not start within {WAIT_S} s"
        time.sleep(0.02)
    yield f"http://127.0.0.1:{port}"
    served.should_exit = True
    thread.join(WAIT_S)
    sock.close()
    assert not thread.is_alive(), f"server did not stop within {WAIT_S} s"


async def listed(http, session, kind="display", count=1):
    """Waits until the service lists that many of the session's sockets of that kind."""
    async def poll():
        while (await http.get(f"/__test__/sockets/{session}")).json()[kind] != count:
            await asyncio.sleep(0.02)

    await within(poll(), f"{count} {kind} socket(s) of {session} listed")


async def received(ws, what="a message"):
    return await within(ws.recv(), what)


def test_drop_hook_closes_without_a_close_frame_and_answers_once_the_handlers_ended(server, monkeypatch):
    # The dropped console socket's handler ends by telling the displays that the host left; here it
    # takes half a second about it, as a busy service may.
    send = Hub.send

    async def slow_to_tell(self, session_id, message, *args, **kwargs):
        if message.get("status") == "host_disconnected":
            await asyncio.sleep(0.5)
        return await send(self, session_id, message, *args, **kwargs)

    monkeypatch.setattr(Hub, "send", slow_to_tell)

    async def scenario():
        ws_base = server.replace("http", "ws", 1)
        async with websockets.connect(ws_base + "/ws/stream/S1") as stream, \
                websockets.connect(ws_base + "/ws/display/S1?channel=main") as display:
            assert '"ready"' in await received(stream, "the greeting")
            async with httpx.AsyncClient(base_url=server) as http:
                await listed(http, "S1")
                pushed = await http.post("/__test__/push/S1", json={
                    "message": {"type": "transcript", "text": "in the beginning", "timestamp": 1},
                    "target": "stream"})
                assert pushed.json() == {"sent": 1}
                assert "in the beginning" in await received(stream, "the pushed transcript")
                dropped = await http.post("/__test__/drop/S1", json={"target": "stream"})
                assert dropped.json() == {"dropped": 1}
                # It answered once the dropped socket's handler had ended: the display heard the
                # host leave before anything sent after the answer.
                await http.post("/__test__/push/S1", json={"message": MARKER, "target": "display"})
            with pytest.raises(websockets.ConnectionClosedError) as closed:
                await received(stream, "the close")
            assert closed.value.rcvd is None  # no close frame came
            assert stream.close_code == 1006
            # The display socket is untouched.
            heard = [json.loads(await received(display, f"message {i + 1} to the display")) for i in range(2)]
            assert [m.get("status") for m in heard] == ["host_disconnected", "marker"]

    run_within(scenario)


def test_close_hook_sends_a_close_frame_with_the_code(server):
    async def scenario():
        ws_base = server.replace("http", "ws", 1)
        async with websockets.connect(ws_base + "/ws/stream/S2") as stream, \
                websockets.connect(ws_base + "/ws/display/S2?channel=main") as display:
            assert '"ready"' in await received(stream, "the greeting")
            async with httpx.AsyncClient(base_url=server) as http:
                for bad in (1005, 1006, 2000, "1000", True):
                    assert (await http.post("/__test__/close/S2", json={"code": bad})).status_code == 400
                await listed(http, "S2")
                closed = await http.post("/__test__/close/S2", json={
                    "target": "display", "code": 4001, "reason": "restarting"})
                assert closed.json() == {"closed": 1}
                with pytest.raises(websockets.ConnectionClosed):
                    await received(display, "the close")
                assert (display.close_code, display.close_reason) == (4001, "restarting")
                assert display.close_rcvd is not None  # a close frame came
                counts = (await http.get("/__test__/sockets/S2")).json()
                assert (counts["display"], counts["stream"]) == (0, 1)
                assert (await http.post("/__test__/close/S2", json={})).json() == {"closed": 1}
            with pytest.raises(websockets.ConnectionClosed):
                await received(stream, "the close")
            assert stream.close_code == 1000

    run_within(scenario)


def test_quiet_hook_sends_a_display_nothing_as_it_opens(server):
    async def scenario():
        ws_base = server.replace("http", "ws", 1)
        async with httpx.AsyncClient(base_url=server) as http:
            assert (await http.post("/__test__/quiet/S3")).json() == {"ok": True}
            async with websockets.connect(ws_base + "/ws/display/S3") as display:
                await listed(http, "S3")
                pushed = {"type": "display_clear"}
                assert (await http.post("/__test__/push/S3", json={"message": pushed, "target": "display"})).json() == {"sent": 1}
                # The first message is the one pushed: nothing came as it opened.
                assert json.loads(await received(display, "the pushed clear")) == pushed
            await http.delete("/__test__/quiet/S3")
            await http.post("/api/scripture/clear/S3")
            async with websockets.connect(ws_base + "/ws/display/S3") as display:
                assert json.loads(await received(display, "the opening clear"))["type"] == "display_clear"

    run_within(scenario)
