"""Backpack signing vectors (tests/vectors/backpack_signing.json).

Run only in a throwaway virtual environment outside the project, with
`cryptography` and `bpx-py` installed:
    python make_backpack_vectors.py > ../backpack_signing.json
"""
import base64
import json

from bpx.base.base_account import BaseAccount
from cryptography.hazmat.primitives import serialization
from cryptography.hazmat.primitives.asymmetric import ed25519

seed = bytes((i * 7 + 3) % 256 for i in range(32))
secret = base64.b64encode(seed).decode()
key = ed25519.Ed25519PrivateKey.from_private_bytes(seed)
pub = key.public_key().public_bytes(serialization.Encoding.Raw, serialization.PublicFormat.Raw)
texts = [
    "instruction=subscribe&timestamp=1700000000000&window=5000",
    "instruction=borrowLendExecute&quantity=1.5&side=Borrow&symbol=USDC&timestamp=1700000000000&window=5000",
    "instruction=orderExecute&clientId=42&meta=%7B%22a%22%3A1%7D&postOnly=true&symbol=SOL_USDC&timestamp=1700000000000&window=5000",
    "instruction=orderExecute&price=100&quantity=1&side=Bid&symbol=SOL_USDC&instruction=orderExecute&price=101&quantity=2&side=Ask&symbol=SOL_USDC&timestamp=1700000000000&window=5000",
    "instruction=orderQuery&orderId=7&symbol=SOL_USDC&timestamp=1700000000000&window=5000",
]
# The exchange SDK's own signer over parameter dictionaries (it sorts the
# names and joins name=value itself): an independent check of the text.
account = BaseAccount(base64.b64encode(pub).decode(), secret, 5000, False)
sdk = [
    ("orderExecute", [["symbol", "SOL_USDC_PERP"], ["side", "Bid"], ["orderType", "Limit"], ["quantity", "0.5"],
                      ["price", "142.25"], ["timeInForce", "GTC"]], 1712345678901, 5000),
    ("withdraw", [["symbol", "USDC"], ["quantity", "25"], ["blockchain", "Solana"], ["address", "9xQeWvG816bUx9EPjHmaT23yvVM2ZWbrrpZb9PusVFin"]], 1712345678902, 60000),
    ("balanceQuery", [], 1712345678903, 0),
]
out = {
    "source": "Made by tests/vectors/tools/make_backpack_vectors.py in a throwaway virtual environment: 'cases' are the "
              "worked Backpack signing texts (window 5000, timestamp 1700000000000) signed with Ed25519 by Python's "
              "cryptography 43; 'sdk' are signatures made by the exchange SDK bpx-py 2.0.11 (BaseAccount._sign) over "
              "the given parameters. Seed byte i is (7*i + 3) mod 256.",
    "secret": secret,
    "public_key": base64.b64encode(pub).decode(),
    "cases": [{"text": t, "signature": base64.b64encode(key.sign(t.encode())).decode()} for t in texts],
    "sdk": [{"instruction": i, "params": p, "timestamp": str(ts), "window": w,
             "signature": account._sign(dict(p), i, ts, w)} for i, p, ts, w in sdk],
}
print(json.dumps(out, indent=1))
