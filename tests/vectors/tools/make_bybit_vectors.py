"""Bybit v5 signing vectors, made with CPython's hmac and hashlib only.

REST: X-BAPI-SIGN = hex HMAC-SHA256(secret, timestamp + api_key + recv_window + payload),
where the payload is the urlencoded query of a GET (pairs sorted by name) and the
exact body text of a POST. WebSocket auth: hex HMAC-SHA256(secret, "GET/realtime" + expires).

Run: python3 tests/vectors/tools/make_bybit_vectors.py > tests/vectors/bybit_signing.json
"""
import hashlib
import hmac
import json
import urllib.parse

KEY = "bybit-test-key"
SECRET = "bybit-test-secret"


def sign(text):
    return hmac.new(SECRET.encode(), text.encode(), hashlib.sha256).hexdigest()


def rest(ts, window, payload):
    return {"timestamp": ts, "recv_window": window, "payload": payload,
            "signature": sign(f"{ts}{KEY}{window}{payload}")}


get_pairs = [("symbol", "BTCUSDT"), ("category", "linear"), ("orderLinkId", "a b/c+d")]
get_query = urllib.parse.urlencode(sorted(get_pairs, key=lambda p: p[0]))
post_body = '{"category":"linear","symbol":"BTCUSDT","side":"Buy","orderType":"Limit","qty":"0.010","price":"25000"}'

print(json.dumps({
    "how": "CPython 3 hmac + hashlib (HMAC-SHA256, lower-case hex) over timestamp+key+recvWindow+payload; "
           "GET payload is urllib.parse.urlencode of the pairs sorted by name; made by tests/vectors/tools/make_bybit_vectors.py",
    "api_key": KEY,
    "api_secret": SECRET,
    "rest": [
        dict(rest(1700000000123, 5000, get_query), method="GET", path="/v5/order/realtime", pairs=get_pairs),
        dict(rest(1700000000123, 5000, post_body), method="POST", path="/v5/order/create", body=post_body),
        dict(rest(1700000000123, 20000, ""), method="POST", path="/v5/account/upgrade-to-uta", body=""),
    ],
    "ws_auth": [
        {"expires": 1700000001123, "signature": sign("GET/realtime1700000001123")},
        {"expires": 1, "signature": sign("GET/realtime1")},
    ],
}, indent=1))
