"""Uploaded theme assets (background images and fonts), kept in memory and served back."""

from __future__ import annotations

import os
import re
import secrets

from fastapi import APIRouter, HTTPException, Request, Response
from starlette.datastructures import UploadFile

from ..deps import store
from ..state import Asset

router = APIRouter(prefix="/api/assets")

MAX_ASSET_BYTES = 25 * 1024 * 1024
FONT_TYPES = {".ttf": "font/ttf", ".otf": "font/otf", ".woff": "font/woff", ".woff2": "font/woff2"}
IMAGE_TYPES = {".png": "image/png", ".jpg": "image/jpeg", ".jpeg": "image/jpeg",
               ".gif": "image/gif", ".webp": "image/webp", ".svg": "image/svg+xml"}


def _classify(filename: str, content_type: str):
    ext = os.path.splitext(filename)[1].lower()
    if ext in FONT_TYPES:
        return "font", FONT_TYPES[ext]
    if ext in IMAGE_TYPES:
        return "image", IMAGE_TYPES[ext]
    if content_type.startswith("image/") and content_type != "image/svg+xml":
        return "image", content_type
    if content_type.startswith("font/"):
        return "font", content_type
    raise HTTPException(400, "Unsupported file type: upload an image or a font")


@router.post("/upload")
async def upload(request: Request):
    form = await request.form()
    upload_file = form.get("file")
    if not isinstance(upload_file, UploadFile):
        raise HTTPException(400, "The form needs a file field")
    data = await upload_file.read(MAX_ASSET_BYTES + 1)
    if len(data) > MAX_ASSET_BYTES:
        raise HTTPException(413, "File is too large (25 MB at most)")
    filename = re.sub(r"[^A-Za-z0-9._-]", "_", os.path.basename(upload_file.filename or "")) or "asset"
    kind, content_type = _classify(filename, upload_file.content_type or "")
    asset = Asset(id=secrets.token_hex(8), filename=filename, content_type=content_type,
                  kind=kind, data=data)
    store(request).assets[asset.id] = asset
    return {"url": f"/api/assets/{asset.id}/{filename}", "kind": kind}


@router.get("/{asset_id}/{filename}")
def get_asset(asset_id: str, filename: str, request: Request):
    asset = store(request).assets.get(asset_id)
    if asset is None or asset.filename != filename:
        raise HTTPException(404, "Not Found")
    # The type is fixed at upload and never sniffed; an opened SVG runs no script.
    return Response(asset.data, media_type=asset.content_type,
                    headers={"X-Content-Type-Options": "nosniff",
                             "Content-Security-Policy": "sandbox"})
