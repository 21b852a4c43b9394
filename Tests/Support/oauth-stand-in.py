#!/usr/bin/python3
"""A stand-in for the mail provider on 127.0.0.1, for the mail sign-in's end-to-end test: an OAuth 2.0
authorization server with PKCE (python3-oauthlib) and a read-only mail API that serves one thread.

Prints its port on the first line, then serves until stdin closes. GET /stats answers the grants seen so far."""

import hashlib
import json
import os
import secrets
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

os.environ["OAUTHLIB_INSECURE_TRANSPORT"] = "1"  # plain http on the loopback address only
from oauthlib.oauth2 import RequestValidator, WebApplicationServer  # noqa: E402

SCOPE = "https://www.googleapis.com/auth/gmail.readonly"
CLIENT = "stand-in-client"
THREAD = sys.argv[1] if len(sys.argv) > 1 else None

codes = {}
access = {}
refresh = {}
stats = {"authorization_code": 0, "refresh_token": 0}


class Validator(RequestValidator):
    def validate_client_id(self, client_id, request, *a, **k):
        return client_id == CLIENT

    def client_authentication_required(self, request, *a, **k):
        return False

    def authenticate_client_id(self, client_id, request, *a, **k):
        if client_id != CLIENT:
            return False
        request.client = type("Client", (), {"client_id": client_id})()
        return True

    def validate_redirect_uri(self, client_id, redirect_uri, request, *a, **k):
        return redirect_uri.startswith("http://127.0.0.1:") and redirect_uri.endswith("/oauth/callback")

    def get_default_redirect_uri(self, client_id, request, *a, **k):
        return None

    def validate_scopes(self, client_id, scopes, client, request, *a, **k):
        return scopes == [SCOPE]

    def get_default_scopes(self, client_id, request, *a, **k):
        return [SCOPE]

    def validate_response_type(self, client_id, response_type, client, request, *a, **k):
        return response_type == "code"

    def is_pkce_required(self, client_id, request):
        return True

    def save_authorization_code(self, client_id, code, request, *a, **k):
        codes[code["code"]] = {"redirect_uri": request.redirect_uri, "scopes": request.scopes,
                               "challenge": request.code_challenge, "method": request.code_challenge_method}

    def get_code_challenge(self, code, request):
        return codes.get(code, {}).get("challenge")

    def get_code_challenge_method(self, code, request):
        return codes.get(code, {}).get("method")

    def validate_code(self, client_id, code, client, request, *a, **k):
        if code not in codes:
            return False
        request.scopes = codes[code]["scopes"]
        request.user = "someone"
        return True

    def confirm_redirect_uri(self, client_id, code, redirect_uri, client, request, *a, **k):
        return codes.get(code, {}).get("redirect_uri") == redirect_uri

    def validate_grant_type(self, client_id, grant_type, client, request, *a, **k):
        return grant_type in ("authorization_code", "refresh_token")

    def invalidate_authorization_code(self, client_id, code, request, *a, **k):
        codes.pop(code, None)

    def save_bearer_token(self, token, request, *a, **k):
        stats[request.grant_type] += 1
        access[token["access_token"]] = time.time() + token["expires_in"]
        if "refresh_token" in token:
            refresh[token["refresh_token"]] = token.get("scope", SCOPE).split()

    def validate_refresh_token(self, refresh_token, client, request, *a, **k):
        if refresh_token not in refresh:
            return False
        request.user = "someone"
        return True

    def get_original_scopes(self, refresh_token, request, *a, **k):
        return refresh[refresh_token]


server = WebApplicationServer(Validator(), token_generator=lambda request: secrets.token_urlsafe(24))


class Handler(BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def reply(self, status, headers, body):
        self.send_response(status)
        for name, value in (headers or {}).items():
            self.send_header(name, value)
        data = body.encode() if isinstance(body, str) else (body or b"")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def do_GET(self):
        uri = "http://127.0.0.1:%d%s" % (self.server.server_port, self.path)
        if self.path.startswith("/o/oauth2/v2/auth?"):
            scopes, credentials = server.validate_authorization_request(uri, "GET", None, dict(self.headers))
            headers, body, status = server.create_authorization_response(uri, "GET", None, dict(self.headers),
                                                                         scopes, credentials)
            return self.reply(status, headers, body)
        if self.path == "/stats":
            return self.reply(200, {"Content-Type": "application/json"}, json.dumps(stats))
        if self.path.startswith("/gmail/v1/users/me/threads/"):
            token = self.headers.get("Authorization", "").removeprefix("Bearer ")
            if access.get(token, 0) < time.time():
                return self.reply(401, {}, "{}")
            with open(THREAD, "rb") as file:
                return self.reply(200, {"Content-Type": "application/json"}, file.read())
        self.reply(404, {}, "")

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length).decode()
        uri = "http://127.0.0.1:%d%s" % (self.server.server_port, self.path)
        if self.path != "/token":
            return self.reply(404, {}, "")
        headers, answer, status = server.create_token_response(uri, "POST", body, dict(self.headers))
        self.reply(status, headers, answer)


httpd = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
print(httpd.server_port, flush=True)
threading.Thread(target=httpd.serve_forever, daemon=True).start()
sys.stdin.read()
httpd.shutdown()
