"""Makes tests/vectors/hyperliquid_signing.json with the exchange's own SDK.

Run only as an oracle, in a throwaway virtual environment outside the
project (nothing here is a dependency of vorn):

    python3.12 -m venv /tmp/hl-oracle
    /tmp/hl-oracle/bin/pip install hyperliquid-python-sdk==0.24.0 msgpack
    /tmp/hl-oracle/bin/python tests/vectors/tools/make_hyperliquid_vectors.py

MessagePack bytes come from the `msgpack` package (`msgpack.packb`); L1
signatures from the SDK's `sign_l1_action` (with its `action_hash`), order
wires from its `order_request_to_order_wire` and `order_wires_to_order_action`.
The SDK writes r and s without leading zeros; "r"/"s" below are padded to 64
digits and "sdk_r"/"sdk_s" keep the SDK's own text.
"""

import json
import os

import msgpack
from eth_account import Account
from eth_utils import to_hex

from hyperliquid.utils.signing import (
    action_hash,
    order_request_to_order_wire,
    order_wires_to_order_action,
    sign_l1_action,
)
from hyperliquid.utils.types import Cloid

KEY = "0x0123456789012345678901234567890123456789012345678901234567890123"
KEY2 = "0x4c0883a69102937d6231471b5dbb6204fe5129617082792ae468d01a3f362318"
VAULT = "0x1719884eb866cb12b2287399b15f7db5e7d775ea"


def pad(h):
    return "0x" + h[2:].rjust(64, "0")


def order_wire(coin_asset, is_buy, sz, px, order_type, reduce_only=False, cloid=None):
    req = {"coin": "X", "is_buy": is_buy, "sz": sz, "limit_px": px, "order_type": order_type, "reduce_only": reduce_only}
    if cloid:
        req["cloid"] = Cloid.from_str(cloid)
    return order_request_to_order_wire(req, coin_asset)


def l1(name, action, nonce, key=KEY, vault=None, expires=None, testnet=False):
    wallet = Account.from_key(key)
    sig = sign_l1_action(wallet, action, vault, nonce, expires, not testnet)
    return {
        "name": name,
        "key": key,
        "address": wallet.address.lower(),
        "action": json.dumps(action, separators=(",", ":")),
        "msgpack": msgpack.packb(action).hex(),
        "nonce": nonce,
        "vault": vault,
        "expires_after": expires,
        "testnet": testnet,
        "connection_id": action_hash(action, vault, nonce, expires).hex(),
        "r": pad(sig["r"]),
        "s": pad(sig["s"]),
        "v": sig["v"],
        "sdk_r": sig["r"],
        "sdk_s": sig["s"],
    }


def main():
    limit_gtc = {"limit": {"tif": "Gtc"}}
    cloid = "0x00000000000000000000000000000001"
    orders = {
        "type": "order",
        "orders": [order_wire(0, True, 0.001, 65432.1, limit_gtc, cloid=cloid)],
        "grouping": "na",
    }
    with_builder = order_wires_to_order_action(
        [order_wire(3, False, 12.5, 2.5, {"limit": {"tif": "Ioc"}}, reduce_only=True)],
        {"b": "0x8c967e73e7b15087c42a10d344cff4c96d877f1d", "f": 10},
    )
    trigger = order_wires_to_order_action(
        [order_wire(10107, True, 100.0, 0.0123,
                    {"trigger": {"triggerPx": 0.0125, "isMarket": True, "tpsl": "sl"}})],
        None, "normalTpsl")
    actions = [
        l1("sdk_published_dummy_mainnet", {"type": "dummy", "num": 100000000000}, 0),
        l1("sdk_published_dummy_testnet", {"type": "dummy", "num": 100000000000}, 0, testnet=True),
        l1("order_limit_cloid", orders, 1700000000000),
        l1("order_builder_reduce_only_testnet", with_builder, 1700000000001, testnet=True),
        l1("order_trigger_spot_normal_tpsl", trigger, 1700000000002, key=KEY2),
        l1("order_with_vault_and_expiry", orders, 1700000000003, vault=VAULT, expires=1700000060000),
        l1("order_with_expiry_only", orders, 1700000000004, expires=1700000060000),
        l1("cancel", {"type": "cancel", "cancels": [{"a": 0, "o": 123456789}, {"a": 10107, "o": 1}]}, 1700000000005),
        l1("cancel_by_cloid", {"type": "cancelByCloid", "cancels": [{"asset": 4, "cloid": cloid}]}, 1700000000006),
        l1("batch_modify", {"type": "batchModify", "modifies": [
            {"oid": 77, "order": order_wire(1, False, 1.0, 3000.0, limit_gtc)},
            {"oid": cloid, "order": order_wire(2, True, 0.5, 150.25, {"limit": {"tif": "Alo"}})}]},
            1700000000007),
        l1("update_leverage", {"type": "updateLeverage", "asset": 0, "isCross": True, "leverage": 5}, 1700000000008),
        l1("update_isolated_margin_negative", {"type": "updateIsolatedMargin", "asset": 1, "isBuy": True,
                                               "ntli": -1000000}, 1700000000009),
        l1("twap_order", {"type": "twapOrder", "twap": {"a": 0, "b": True, "s": "0.01", "r": False, "m": 30,
                                                        "t": False}}, 1700000000010),
        l1("schedule_cancel", {"type": "scheduleCancel", "time": 1700000100000}, 1700000000011),
        l1("vault_transfer", {"type": "vaultTransfer", "vaultAddress": VAULT, "isDeposit": True,
                              "usd": 5000000}, 1700000000012),
        l1("sub_account_transfer", {"type": "subAccountTransfer", "subAccountUser": VAULT, "isDeposit": False,
                                    "usd": 1000000}, 1700000000013),
        l1("sub_account_spot_transfer", {"type": "subAccountSpotTransfer", "subAccountUser": VAULT,
                                         "isDeposit": True, "token": "PURR:0xc4bf3f870c0e9465323c0b6ed28096c2",
                                         "amount": "1.5"}, 1700000000014),
        l1("noop", {"type": "noop"}, 1700000000015),
    ]
    # A signature whose r or s has leading zero digits, as the SDK writes it.
    short = None
    for nonce in range(1700000001000, 1700000009000):
        v = l1("noop_short_signature", {"type": "noop"}, nonce)
        if len(v["sdk_r"]) < 66 or len(v["sdk_s"]) < 66:
            short = v
            break
    actions.append(short)

    samples = [
        "127", "128", "255", "256", "65535", "65536", "4294967295", "4294967296", "18446744073709551615",
        "-1", "-32", "-33", "-128", "-129", "-32768", "-32769", "-2147483648", "-2147483649",
        "-9223372036854775808", "1.5", "true", "false", "null", '""', '"' + "x" * 31 + '"', '"' + "y" * 32 + '"',
        '"' + "z" * 255 + '"', '"' + "w" * 256 + '"', "[]", "{}", '{"b":1,"a":2}',
        json.dumps(list(range(16))), json.dumps({("k%02d" % i): i for i in range(16)}), '"\u00e9\u4e2d"',
    ]
    packs = []
    for text in samples:
        value = json.loads(text)
        packs.append({"json": text, "msgpack": msgpack.packb(value).hex()})

    out = {
        "how": "tests/vectors/tools/make_hyperliquid_vectors.py: hyperliquid-python-sdk 0.24.0 and msgpack 1.2.4 "
               "in a throwaway venv",
        "msgpack": packs,
        "l1": actions,
    }
    path = os.path.join(os.path.dirname(__file__), "..", "hyperliquid_signing.json")
    with open(path, "w") as f:
        json.dump(out, f, indent=1)
        f.write("\n")


main()
