"""Writes tests/vectors/kraken_signing.json: Kraken spot API-Sign, futures
Authent and futures socket challenge signatures computed with CPython's own
hmac, hashlib, base64 and urllib.parse (no Kraken code), plus the spot
example published in Kraken's REST authentication guide, copied as published.

    python3 tests/vectors/tools/make_kraken_vectors.py > tests/vectors/kraken_signing.json
"""

import base64
import hashlib
import hmac
import json
import urllib.parse

SPOT_SECRET = "kQH5HW/8p1uGOVjbgWA7FunAmGO8lsSUXNsu3eow76sz84Q18fWxnyRzBHCd3pd5nE9qa99HAZtuZuj6F1huXg=="
FUTURES_SECRET = base64.b64encode(bytes((i * 37 + 11) % 256 for i in range(64))).decode()


def encode(pairs):
    # application/x-www-form-urlencoded with a space as %20, as Kraken signs it.
    return urllib.parse.urlencode(pairs, quote_via=urllib.parse.quote, safe="*-._").replace("~", "%7E")


def spot_sign(secret, path, nonce, post_data):
    digest = hashlib.sha256((nonce + post_data).encode()).digest()
    mac = hmac.new(base64.b64decode(secret), path.encode() + digest, hashlib.sha512)
    return base64.b64encode(mac.digest()).decode()


def futures_sign(secret, path, post_data, nonce):
    if path.startswith("/derivatives"):
        path = path[len("/derivatives"):]
    digest = hashlib.sha256((post_data + nonce + path).encode()).digest()
    return base64.b64encode(hmac.new(base64.b64decode(secret), digest, hashlib.sha512).digest()).decode()


def challenge_sign(secret, challenge):
    digest = hashlib.sha256(challenge.encode()).digest()
    return base64.b64encode(hmac.new(base64.b64decode(secret), digest, hashlib.sha512).digest()).decode()


spot = []
for path, nonce, pairs in [
    ("/0/private/Balance", "1700000000000000001", []),
    ("/0/private/QueryOrders", "1700000000000000002", [("txid", "OABC12-DEF34-GHIJ56 x"), ("trades", "true")]),
    ("/0/private/AddOrder", "1700000000000000003",
     [("pair", "XBTUSD"), ("type", "buy"), ("ordertype", "limit"), ("volume", "1.25"), ("price", "+1.5%"),
      ("oflags", "post,fciq"), ("cl_ord_id", "a/b~c*d")]),
]:
    post_data = encode([("nonce", nonce)] + pairs)
    spot.append({"path": path, "nonce": nonce, "pairs": pairs, "post_data": post_data,
                 "signature": spot_sign(SPOT_SECRET, path, nonce, post_data)})

# JSON bodies carry the nonce as a number, signed over the compact text.
spot_json = []
for path, nonce, body in [
    ("/0/private/AddOrderBatch", "1700000000000000004",
     {"pair": "XBTUSD", "orders": [{"type": "buy", "ordertype": "limit", "volume": "1", "price": "100"},
                                   {"type": "sell", "ordertype": "limit", "volume": "2", "price": "200"}]}),
]:
    body = dict(body, nonce=int(nonce))
    text = json.dumps(body, separators=(",", ":"))
    spot_json.append({"path": path, "nonce": nonce, "body": text, "signature": spot_sign(SPOT_SECRET, path, nonce, text)})

# Header-signed funding endpoints: the path with its query, the JSON body text.
header = []
for path, nonce, body in [
    ("/funding/v1/methods/deposit?asset%5Bclass%5D=currency&asset%5Bname%5D=BTC", "1700000000000000005", ""),
    ("/funding/v1/addresses/ABCDE12-FGHIJ-KLMNOP", "1700000000000000006", '{"name":"cold wallet"}'),
]:
    header.append({"path": path, "nonce": nonce, "body": body, "signature": spot_sign(SPOT_SECRET, path, nonce, body)})

futures = []
for method, path, nonce, pairs in [
    ("GET", "/derivatives/api/v3/openpositions", "1700000000000000007", []),
    ("GET", "/derivatives/api/v3/fills", "1700000000000000008", [("lastFillTime", "2024-01-01T00:00:00.000Z")]),
    ("POST", "/derivatives/api/v3/sendorder", "1700000000000000009",
     [("symbol", "PF_XBTUSD"), ("side", "buy"), ("orderType", "lmt"), ("size", "1"), ("limitPrice", "25000.5"),
      ("cliOrdId", "my order 1")]),
    ("GET", "/api/history/v3/account-log", "1700000000000000010", [("since", "1"), ("sort", "asc")]),
]:
    post_data = encode(pairs)
    futures.append({"method": method, "path": path, "nonce": nonce, "pairs": pairs, "post_data": post_data,
                    "signature": futures_sign(FUTURES_SECRET, path, post_data, nonce)})

challenges = [{"challenge": c, "signature": challenge_sign(FUTURES_SECRET, c)}
              for c in ["c100b894-1729-464d-ace1-52dbce11db42", "a"]]

print(json.dumps({
    "how": "CPython hmac + hashlib + base64 + urllib.parse (tests/vectors/tools/make_kraken_vectors.py); "
           "'published' is copied from Kraken's Spot REST authentication guide",
    "published": {
        "source": "Kraken Spot REST API authentication guide, example signature",
        "secret": SPOT_SECRET,
        "nonce": "1616492376594",
        "post_data": "nonce=1616492376594&ordertype=limit&pair=XBTUSD&price=37500&type=buy&volume=1.25",
        "path": "/0/private/AddOrder",
        "signature": "4/dpxb3iT4tp/ZCVEwSnEsLxx0bqyhLpdfOpc6fn7OR8+UClSV5n9E6aSS8MPtnRfp32bAb0nmbRn6H8ndwLUQ==",
    },
    "spot_secret": SPOT_SECRET,
    "futures_secret": FUTURES_SECRET,
    "spot": spot,
    "spot_json": spot_json,
    "header": header,
    "futures": futures,
    "challenges": challenges,
}, indent=1))
