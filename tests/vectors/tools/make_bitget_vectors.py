"""Bitget signing vectors, made with CPython's hmac, hashlib and base64 only.

REST: ACCESS-SIGN = base64(HMAC-SHA256(secret, timestamp + METHOD + requestPath + body)),
where requestPath is the path, followed by "?" and the query text when there is a query,
the query text being urllib.parse.urlencode of the pairs in the order they are sent.
WebSocket login: base64(HMAC-SHA256(secret, seconds + "GET" + "/user/verify")).

Run: python3 tests/vectors/tools/make_bitget_vectors.py > tests/vectors/bitget_signing.json
"""
import base64
import hashlib
import hmac
import json
import urllib.parse

KEY = "bitget-test-key"
SECRET = "bitget-test-secret"
PASSPHRASE = "bitget-pass 1"


def sign(text):
    return base64.b64encode(hmac.new(SECRET.encode(), text.encode(), hashlib.sha256).digest()).decode()


def rest(ts, method, path, pairs, body):
    query = urllib.parse.urlencode([tuple(p) for p in pairs])
    request_path = path + ("?" + query if query else "")
    prehash = f"{ts}{method}{request_path}{body}"
    return {"timestamp": ts, "method": method, "path": path, "pairs": pairs, "body": body,
            "query": query, "prehash": prehash, "signature": sign(prehash)}


order_body = '{"side":"buy","size":"0.010","symbol":"BTCUSDT","orderType":"limit","force":"gtc","price":"25000"}'
print(json.dumps({
    "how": "CPython 3 hmac + hashlib + base64 (standard base64 of HMAC-SHA256) over timestamp+METHOD+path[?query]+body, "
           "the query being urllib.parse.urlencode of the pairs in order; login over seconds+'GET'+'/user/verify'; "
           "made by tests/vectors/tools/make_bitget_vectors.py",
    "api_key": KEY,
    "api_secret": SECRET,
    "passphrase": PASSPHRASE,
    "rest": [
        rest(1700000000123, "GET", "/api/v2/spot/account/assets", [["coin", "USDT"]], ""),
        rest(1700000000123, "GET", "/api/v2/spot/trade/history-orders",
             [["symbol", "BTCUSDT"], ["note", "a b/c+d:e"], ["limit", "5"]], ""),
        rest(1700000000123, "GET", "/api/v2/spot/account/info", [], ""),
        rest(1700000000123, "POST", "/api/v2/spot/trade/place-order", [], order_body),
        rest(1700000000123, "POST", "/api/v3/p2p/order-release", [["orderId", "123 45"]], ""),
        rest(1700000000123, "POST", "/api/v3/trade/place-batch", [], '[{"symbol":"BTCUSDT","qty":"1"}]'),
    ],
    "ws_login": [
        {"timestamp": ts, "prehash": f"{ts}GET/user/verify", "signature": sign(f"{ts}GET/user/verify")}
        for ts in ("1700000000", "1538054050")
    ],
}, indent=1))
