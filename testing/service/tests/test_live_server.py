"""Against a real server process: sockets dropped by the drop hook close uncleanly; the close hook
closes them cleanly with the code asked for."""

import asyncio
import json
import os
import socket
import subprocess
import sys
import time

import httpx
import pytest
import websockets

from conftest import SERVICE_DIR


@pytest.fixture
def server():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        port = s.getsockname()[1]
    env = dict(os.environ, VELTRANE_TEST_HOOKS="1")
    env.pop("VELTRANE_DATA_DIR", None)
    proc = subprocess.Popen(
        [sys.executable, "-m", "uvicorn", "app.main:app", "--host", "127.0.0.1", "--port", str(port)],
        cwd=SERVICE_DIR, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    base = f"http://127.0.0.1:{port}"
    deadline = time.monotonic() + 20
    while True:
        try:
            if httpx.get(base + "/health", timeout=1).status_code == 200:
                break
        except httpx.HTTPError:
            pass
        assert proc.poll() is None, proc.stderr.read().decode()
        assert time.monotonic() < deadline, "server did not start"
        time.sleep(0.1)
    yield base
    proc.terminate()
    proc.wait(timeout=10)


async def listed(http, session, kind="display", count=1):
    """Waits until the service lists the session's sockets of that kind."""
    while (await http.get(f"/__test__/sockets/{session}")).json()[kind] != count:
        await asyncio.sleep(0.02)


def test_drop_hook_closes_without_a_close_frame(server):
    async def scenario():
        ws_base = server.replace("http", "ws", 1)
        async with websockets.connect(ws_base + "/ws/stream/S1") as stream, \
                websockets.connect(ws_base + "/ws/display/S1?channel=main") as display:
            assert '"ready"' in await stream.recv()
            async with httpx.AsyncClient(base_url=server) as http:
                await listed(http, "S1")
                pushed = await http.post("/__test__/push/S1", json={
                    "message": {"type": "transcript", "text": "in the beginning", "timestamp": 1},
                    "target": "stream"})
                assert pushed.json() == {"sent": 1}
                assert "in the beginning" in await stream.recv()
                dropped = await http.post("/__test__/drop/S1", json={"target": "stream"})
                assert dropped.json() == {"dropped": 1}
                # It answered once the dropped socket's handler had ended: the display heard the
                # host leave before anything sent after the answer.
                marker = {"type": "status", "status": "marker"}
                await http.post("/__test__/push/S1", json={"message": marker, "target": "display"})
            with pytest.raises(websockets.ConnectionClosedError) as closed:
                await asyncio.wait_for(stream.recv(), 5)
            assert closed.value.rcvd is None  # no close frame came
            assert stream.close_code == 1006
            # The display socket is untouched.
            heard = [json.loads(await asyncio.wait_for(display.recv(), 5)) for _ in range(2)]
            assert [m.get("status") for m in heard] == ["host_disconnected", "marker"]

    asyncio.run(scenario())


def test_close_hook_sends_a_close_frame_with_the_code(server):
    async def scenario():
        ws_base = server.replace("http", "ws", 1)
        async with websockets.connect(ws_base + "/ws/stream/S2") as stream, \
                websockets.connect(ws_base + "/ws/display/S2?channel=main") as display:
            assert '"ready"' in await stream.recv()
            async with httpx.AsyncClient(base_url=server) as http:
                for bad in (1005, 1006, 2000, "1000", True):
                    assert (await http.post("/__test__/close/S2", json={"code": bad})).status_code == 400
                await listed(http, "S2")
                closed = await http.post("/__test__/close/S2", json={
                    "target": "display", "code": 4001, "reason": "restarting"})
                assert closed.json() == {"closed": 1}
                with pytest.raises(websockets.ConnectionClosed):
                    await asyncio.wait_for(display.recv(), 5)
                assert (display.close_code, display.close_reason) == (4001, "restarting")
                assert display.close_rcvd is not None  # a close frame came
                counts = (await http.get("/__test__/sockets/S2")).json()
                assert (counts["display"], counts["stream"]) == (0, 1)
                assert (await http.post("/__test__/close/S2", json={})).json() == {"closed": 1}
            with pytest.raises(websockets.ConnectionClosed):
                await asyncio.wait_for(stream.recv(), 5)
            assert stream.close_code == 1000

    asyncio.run(scenario())


def test_quiet_hook_sends_a_display_nothing_as_it_opens(server):
    async def scenario():
        ws_base = server.replace("http", "ws", 1)
        async with httpx.AsyncClient(base_url=server) as http:
            assert (await http.post("/__test__/quiet/S3")).json() == {"ok": True}
            async with websockets.connect(ws_base + "/ws/display/S3") as display:
                while (await http.get("/__test__/sockets/S3")).json()["display"] != 1:
                    await asyncio.sleep(0.02)
                pushed = {"type": "display_clear"}
                assert (await http.post("/__test__/push/S3", json={"message": pushed, "target": "display"})).json() == {"sent": 1}
                # The first message is the one pushed: nothing came as it opened.
                assert json.loads(await asyncio.wait_for(display.recv(), 5)) == pushed
            await http.delete("/__test__/quiet/S3")
            await http.post("/api/scripture/clear/S3")
            async with websockets.connect(ws_base + "/ws/display/S3") as display:
                assert json.loads(await asyncio.wait_for(display.recv(), 5))["type"] == "display_clear"

    asyncio.run(scenario())
