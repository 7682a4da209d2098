#!/usr/bin/python3
"""Calls the web service through zeep, a SOAP toolkit that is not ours.

Usage: soapdriver.py WSDL-URL
Reads one JSON object per line on stdin: {"op": "<operation>", "args": {...}}; byte values travel
as {"base64": "..."}. Writes one JSON line per call: {"ok": true, "result": {...}} with every part
of the answer, or {"ok": false, "fault": "<faultstring>"} for a SOAP fault.
"""
import base64
import json
import sys

import urllib.request

import zeep
import zeep.exceptions
from lxml import etree

XSD = "{http://www.w3.org/2001/XMLSchema}schema"


def decode(value):
    if isinstance(value, dict) and "base64" in value:
        return base64.b64decode(value["base64"])
    return value


def encode(value):
    if isinstance(value, (bytes, bytearray)):
        return {"base64": base64.b64encode(value).decode("ascii")}
    return value


def answer_parts(operation, answer):
    # zeep hands back the single part of a wrapped answer as the value itself.
    if hasattr(answer, "__values__") or isinstance(answer, dict):
        return {key: encode(answer[key]) for key in answer}
    return {"return": encode(answer)}


def check_schema(wsdl_url):
    # The types of the WSDL must form a valid XML schema on their own.
    document = etree.parse(urllib.request.urlopen(wsdl_url))
    for schema in document.iter(XSD):
        etree.XMLSchema(etree.fromstring(etree.tostring(schema)))


def main():
    check_schema(sys.argv[1])
    client = zeep.Client(sys.argv[1])
    print(json.dumps({"ok": True, "services": list(client.wsdl.services.keys())}), flush=True)
    for line in sys.stdin:
        if not line.strip():
            continue
        call = json.loads(line)
        args = {key: decode(value) for key, value in call.get("args", {}).items()}
        try:
            answer = getattr(client.service, call["op"])(**args)
            reply = {"ok": True, "result": answer_parts(call["op"], answer)}
        except zeep.exceptions.Fault as fault:
            reply = {"ok": False, "fault": fault.message}
        print(json.dumps(reply), flush=True)


if __name__ == "__main__":
    main()
