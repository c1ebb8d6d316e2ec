"""The sermon endpoints the library page and the console's save call."""


def test_seeded_only_with_hooks_and_listed_newest_first(make_client):
    assert make_client().get("/api/sermons").json() == {"sermons": []}
    sermons = make_client(test_hooks=True).get("/api/sermons").json()["sermons"]
    assert [s["id"] for s in sermons] == ["SEEDAA:1", "SEEDBB:1", "SEEDCC:2"]
    assert set(sermons[0]) == {"id", "title", "preacher", "started_at", "created_at",
                               "scripture_count", "duration_s", "auto_saved"}


def test_save_generate_keep_delete_round_trip(make_client):
    client = make_client()
    body = {"title": "Rest", "preacher": None, "transcript": "One two three four. Five six seven eight!",
            "scriptures": [{"reference": "John 3:16", "canonical": "JHN:3:16", "text": "For God",
                            "detected_at_ms": 5}],
            "transcript_segments": None, "started_at": 100.5, "ended_at": 160.5,
            "translation": "kjv", "auto_saved": True}
    assert client.post("/api/sermons/ABC:1", json=body).json()["id"] == "ABC:1"
    # The id arrives percent-encoded from the pages.
    detail = client.get("/api/sermons/ABC%3A1").json()
    assert (detail["scripture_count"], detail["duration_s"], detail["auto_saved"]) == (1, 60.0, True)
    assert detail["outline"] is None and detail["quotes"] == []

    assert client.post("/api/sermons/ABC:1/outline").status_code == 200
    assert client.post("/api/sermons/ABC:1/quotes").status_code == 200
    assert client.post("/api/sermons/ABC:1/confirm").status_code == 200
    detail = client.get("/api/sermons/ABC:1").json()
    assert detail["outline"]["outline_md"].startswith("# Rest")
    assert [q["quote_text"] for q in detail["quotes"]] == ["Five six seven eight!", "One two three four."]
    assert detail["auto_saved"] is False

    assert client.delete("/api/sermons/ABC:1").status_code == 204
    assert client.get("/api/sermons/ABC:1").status_code == 404
    assert client.delete("/api/sermons/ABC:1").status_code == 404


def test_replace_hook_needs_the_hooks(make_client):
    assert make_client().put("/__test__/sermons", json={"sermons": []}).status_code == 404
    client = make_client(test_hooks=True)
    assert client.put("/__test__/sermons", json={"sermons": [{"id": "X:1", "title": "Only"}]}).json() == {"count": 1}
    assert [s["title"] for s in client.get("/api/sermons").json()["sermons"]] == ["Only"]
    assert client.put("/__test__/sermons", json={"sermons": [{"title": "no id"}]}).status_code == 400
