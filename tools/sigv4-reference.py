#!/usr/bin/env python3
"""Signs a table of S3 requests with botocore's S3SigV4Auth at a fixed time and writes the
canonical requests and Authorization headers to internal/syncfolder/testdata/sigv4_cases.json,
the expectations of the sync store's request signing. Keys are escaped as path-style object
paths (every byte but unreserved characters and "/" percent-encoded), query names and values
likewise without "/" kept.
"""
import datetime
import hashlib
import json
import pathlib
from urllib.parse import quote

import botocore.auth
from botocore.awsrequest import AWSRequest
from botocore.credentials import Credentials

WHEN = datetime.datetime(2024, 3, 9, 17, 4, 5)
botocore.auth.get_current_datetime = lambda: WHEN

CASES = [
    {"name": "plain get", "method": "GET", "endpoint": "https://s3.example.com", "path": "/bucket/.vellumor/index.json"},
    {"name": "escapes", "method": "GET", "endpoint": "https://s3.example.com",
     "path": "/bucket/pre fix/a b+c%d~e/\u00fc\u00df/x//y"},
    {"name": "multipart start", "method": "POST", "endpoint": "https://s3.eu-west-1.amazonaws.com",
     "path": "/b/big file", "query": [["uploads", ""]], "region": "eu-west-1"},
    {"name": "part with port", "method": "PUT", "endpoint": "http://127.0.0.1:9000", "path": "/b/k",
     "query": [["uploadId", "2~a+b/c=="], ["partNumber", "1"]], "body": "part bytes"},
    {"name": "conditional put with token", "method": "PUT", "endpoint": "https://s3.example.com",
     "path": "/b/.vellumor/index.json", "token": "FwoGZX//token+with=chars",
     "headers": [["Content-Type", "application/octet-stream"], ["If-Match", "\"abc  def\""]],
     "body": "{\"version\":2}"},
    {"name": "create only", "method": "PUT", "endpoint": "https://s3.example.com", "path": "/b/p",
     "headers": [["Content-Type", "application/octet-stream"], ["If-None-Match", "*"]], "body": ""},
    {"name": "bucket head", "method": "HEAD", "endpoint": "https://s3.example.com:8443", "path": "/my-bucket"},
]


class recording(botocore.auth.S3SigV4Auth):
    """Keeps the canonical request that the signature was computed from."""

    def canonical_request(self, request):
        self.recorded = super().canonical_request(request)
        return self.recorded


def escape(s, safe):
    return quote(s.encode(), safe=safe)


def sign(c):
    region = c.get("region", "us-east-1")
    body = c.get("body", "").encode()
    query = "&".join(f"{escape(k, '~')}={escape(v, '~')}" for k, v in sorted(c.get("query", [])))
    url = c["endpoint"] + escape(c["path"], "/~") + ("?" + query if query else "")
    headers = {"User-Agent": "Vellumor/0.1 S3Sync", "Accept-Encoding": "identity"}
    for k, v in c.get("headers", []):
        headers[k] = v
    req = AWSRequest(method=c["method"], url=url, headers=headers, data=body)
    creds = Credentials("AKIDEXAMPLE", "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY", c.get("token"))
    auth = recording(creds, "s3", region)
    auth.add_auth(req)
    return {
        "url": url,
        "payloadHash": hashlib.sha256(body).hexdigest(),
        "canonicalRequest": auth.recorded,
        "authorization": req.headers["Authorization"],
    }


def main():
    out = []
    for c in CASES:
        row = dict(c)
        row.setdefault("region", "us-east-1")
        row.update(sign(c))
        out.append(row)
    path = pathlib.Path(__file__).resolve().parent.parent / "internal/syncfolder/testdata/sigv4_cases.json"
    path.write_text(json.dumps({"generator": "tools/sigv4-reference.py", "time": "20240309T170405Z",
                                "accessKey": "AKIDEXAMPLE",
                                "secretKey": "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY", "cases": out},
                               indent=1, ensure_ascii=False) + "\n")


if __name__ == "__main__":
    main()
