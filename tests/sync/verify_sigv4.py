#!/usr/bin/python3
"""Checks the AWS Signature Version 4 of recorded S3 requests with botocore, independently of the signing client.

Input: a JSON file {"access_key", "secret_key", "region", "requests": [{"method", "target", "headers": [[name,
value], ...], "body_base64"}]}. Prints one line per request and exits 1 when any request fails a check."""
import base64
import hashlib
import json
import re
import sys

from botocore.auth import S3SigV4Auth
from botocore.awsrequest import AWSRequest
from botocore.compat import HTTPHeaders
from botocore.credentials import Credentials

AUTHORIZATION = re.compile(
    r"AWS4-HMAC-SHA256 Credential=(?P<key>[^/]+)/(?P<date>\d{8})/(?P<region>[^/]+)/s3/aws4_request,\s*"
    r"SignedHeaders=(?P<signed>[^,]+),\s*Signature=(?P<signature>[0-9a-f]{64})")
ALWAYS_SIGNED = {"host", "x-amz-date", "x-amz-content-sha256"}
SIGNED_ON_PUT = {"x-amz-acl", "content-type"}


class RecordedHeadersSigner(S3SigV4Auth):
    """botocore's S3 signer, signing exactly the headers the request claims to have signed."""

    def __init__(self, credentials, region, signed):
        super().__init__(credentials, "s3", region)
        self.signed = signed

    def headers_to_sign(self, request):
        chosen = HTTPHeaders()
        for name in self.signed:
            chosen[name] = request.headers[name]
        return chosen


def problems(request, access_key, secret_key, region):
    headers = HTTPHeaders()
    for name, value in request["headers"]:
        headers[name] = value
    body = base64.b64decode(request["body_base64"])
    match = AUTHORIZATION.fullmatch(headers.get("Authorization", ""))
    if not match:
        return ["no SigV4 Authorization header"]
    found = []
    signed = match["signed"].split(";")
    required = ALWAYS_SIGNED | (SIGNED_ON_PUT if request["method"] == "PUT" else set())
    found += [f"header {name} not signed" for name in sorted(required - set(signed))]
    found += [f"signed header {name} not sent" for name in signed if name not in headers]
    if found:
        return found
    if match["key"] != access_key or match["region"] != region:
        found.append(f"credential scope {match['key']}/{match['region']}")
    if headers["x-amz-content-sha256"] != hashlib.sha256(body).hexdigest():
        found.append("x-amz-content-sha256 is not the body's SHA-256")
    if request["method"] == "PUT" and headers.get("x-amz-acl") != "public-read":
        found.append("x-amz-acl is not public-read")

    del headers["Authorization"]
    aws = AWSRequest(method=request["method"], url="http://" + headers["host"] + request["target"],
                     headers=dict(headers.items()), data=body)
    aws.context["timestamp"] = headers["x-amz-date"]
    signer = RecordedHeadersSigner(Credentials(access_key, secret_key), region, signed)
    expected = signer.signature(signer.string_to_sign(aws, signer.canonical_request(aws)), aws)
    if expected != match["signature"]:
        found.append("signature mismatch")
    return found


def main():
    with open(sys.argv[1], encoding="utf-8") as file:
        recorded = json.load(file)
    failed = False
    for request in recorded["requests"]:
        found = problems(request, recorded["access_key"], recorded["secret_key"], recorded["region"])
        failed = failed or bool(found)
        print(f"{request['method']} {request['target']}: {'; '.join(found) if found else 'ok'}")
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
