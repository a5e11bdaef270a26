"""Writes tests/vectors/ondo_signing.json: Ondo REST signatures (lowercase hex
HMAC-SHA256 with the secret's text as key over timestamp + METHOD + path with
its query + body) and stream-login signatures (over timestamp +
"ondo_perps_ws_login"), made with CPython's hmac and hashlib modules only.

Run: python3 tests/vectors/tools/make_ondo_vectors.py
"""

import hashlib
import hmac
import json
from pathlib import Path

REST = [
    ("ondo-secret-0123456789", "1700000000000", "GET", "/v1/perps/orders?market=BTC-USD.P&status=open", ""),
    ("ondo-secret-0123456789", "1700000000000", "POST", "/v1/perps/orders",
     '{"market":"BTC-USD.P","side":"buy","price":"100","size":"1"}'),
    ("ondo-secret-0123456789", "1700000000000", "DELETE", "/v1/perps/orders/42", ""),
    ("s", "1", "GET", "/v1/perps/trades?market=BTC-USD.P&cursor=a+b%2Fc", ""),
    ("Ünïcode secret with a long tail " * 4, "1712345678901", "PUT", "/v1/wallet/address_book",
     '{"withdrawalAddress":"0xabc","addressLabel":"café"}'),
]
LOGIN = [
    ("ondo-secret-0123456789", "1700000000000"),
    ("another secret", "1"),
]


def sign(secret: str, text: str) -> str:
    return hmac.new(secret.encode(), text.encode(), hashlib.sha256).hexdigest()


def main() -> None:
    out = {
        "how": "Made by tests/vectors/tools/make_ondo_vectors.py with CPython's hmac and hashlib: "
        "hex(HMAC-SHA256(secret, text)) over the text shown.",
        "rest": [
            {"secret": s, "timestamp": t, "method": m, "path": p, "body": b, "text": t + m + p + b, "sign": sign(s, t + m + p + b)}
            for s, t, m, p, b in REST
        ],
        "login": [
            {"secret": s, "timestamp": t, "text": t + "ondo_perps_ws_login", "sign": sign(s, t + "ondo_perps_ws_login")}
            for s, t in LOGIN
        ],
    }
    path = Path(__file__).resolve().parent.parent / "ondo_signing.json"
    path.write_text(json.dumps(out, indent=2, ensure_ascii=False) + "\n", encoding="utf-8")


if __name__ == "__main__":
    main()
