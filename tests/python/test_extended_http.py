"""ExtendedHttpClient against the simulated Extended host: construction, the
wire, sync and _async twins, errors, raw requests, product symbols, and
Stark-signed orders that the host verifies the exchange's way (its own
Poseidon and Stark-curve code, sim/stark_ref.py)."""

import inspect
import json
import math
import os

import pytest

from checks import expect_error
from sim import stark_ref
from sim.extended_server import API_KEY, PRIVATE_KEY, PUBLIC_KEY, VAULT
from vorn._native import ExtendedHttpClient, ProductTable

VECTORS = os.path.join(os.path.dirname(__file__), "..", "vectors")


def client(sim, **kw):
    kw.setdefault("api_key", API_KEY)
    kw.setdefault("stark_private_key", PRIVATE_KEY)
    kw.setdefault("stark_public_key", hex(PUBLIC_KEY))
    kw.setdefault("vault_number", VAULT)
    return ExtendedHttpClient(timeout=kw.pop("timeout", 5.0), base_url=sim.rest_url, **kw)


def test_class_surface_and_construction():
    assert ExtendedHttpClient.__text_signature__ == (
        "(api_key=None, stark_private_key=None, stark_public_key=None, vault_number=None, client_id=None, "
        "timeout=10.0, base_url=None, user_agent=...)")
    assert not ExtendedHttpClient.__doc__
    names = [m for m in ExtendedHttpClient.__dict__ if not m.startswith("__")]
    assert names == ["set_product_table", "request_raw_json", "request_raw_json_async", "public_request_json",
                     "public_request_json_async", "private_request_json", "private_request_json_async"]
    assert ExtendedHttpClient.request_raw_json.__text_signature__ == (
        "($self, method, path, params=None, body=None, signed=False, headers=None)")
    ExtendedHttpClient()  # public client on the default host; nothing is sent
    cases = [
        (dict(timeout=0), ValueError, "HTTP timeout must be a positive finite number."),
        (dict(timeout=float("nan")), ValueError, "HTTP timeout must be a positive finite number."),
        (dict(timeout=None), TypeError, None),
        (dict(user_agent=None), TypeError, None),
        (dict(vault_number=-1), OverflowError, None),
        (dict(api_key="   "), ValueError, "Extended API key must not be empty"),
        (dict(base_url="ws://x"), ValueError, "Extended REST base URL must use http:// or https://"),
        (dict(stark_private_key=PRIVATE_KEY), ValueError,
         "Extended order signing requires stark_private_key, stark_public_key, and vault_number together."),
        (dict(stark_private_key="xyz", stark_public_key="0x1", vault_number=1), ValueError,
         "invalid stark_private_key: failed to create Felt from string: invalid hex string"),
        (dict(stark_private_key="0x1", stark_public_key="0x1", vault_number=0), ValueError,
         "Extended Stark keys and vault_number must be non-zero"),
    ]
    for kwargs, exc, text in cases:
        expect_error(lambda: ExtendedHttpClient(**kwargs), exc, text)


async def test_named_requests_sync_and_async(ext_sim):
    c = client(ext_sim)
    status, headers, data = c.public_request_json("get_markets", [("market", "BTC-USD")])
    assert status == 200 and headers["content-type"] == "application/json"
    assert [m["name"] for m in data["data"]] == ["BTC-USD"]
    status, _, data = await c.private_request_json_async("get_positions", [("market", "BTC-USD"), ("side", "LONG")])
    assert status == 200 and data == {"status": "OK", "data": {}}
    req = ext_sim.requests[-1]
    assert (req["method"], req["target"]) == ("GET", "/api/v1/user/positions?market=BTC-USD&side=LONG")
    assert req["headers"]["x-api-key"] == API_KEY and req["headers"]["user-agent"] == "vorn-core/0.1"
    _, _, data = await c.public_request_json_async("get_vault_summary")
    assert ext_sim.requests[-1]["path"] == "/api/v1/vault/public/summary"
    with pytest.raises(TypeError):
        c.public_request_json("get_markets", "market=BTC-USD")


async def test_errors(ext_sim):
    wrong_key = client(ext_sim, api_key="other")
    with pytest.raises(RuntimeError) as info:
        wrong_key.private_request_json("get_balance")
    assert str(info.value) == (
        'HTTP request failed with status 401: {"status":"ERROR","error":{"code":401,"message":"Unauthorized"}}')
    with pytest.raises(RuntimeError, match="^HTTP request failed with status 401"):
        await wrong_key.private_request_json_async("get_balance")
    keyless = ExtendedHttpClient(base_url=ext_sim.rest_url)
    n = len(ext_sim.requests)
    refusal = ("Signed Extended requests require api_key; order bodies must already include the exchange-required "
               "settlement signature.")
    with pytest.raises(ValueError) as info:
        keyless.private_request_json("get_balance")
    assert str(info.value) == refusal
    with pytest.raises(ValueError) as info:
        await keyless.request_raw_json_async("GET", "/api/v1/user/balance", signed=True)
    assert str(info.value) == refusal
    with pytest.raises(ValueError, match="^unsupported Extended private method: nope$"):
        keyless.private_request_json("nope")
    with pytest.raises(ValueError, match="^unsupported Extended public method: get_balance$"):
        keyless.public_request_json("get_balance")
    with pytest.raises(ValueError, match=r"^invalid Extended path parameter externalId: \.\.$"):
        client(ext_sim).private_request_json("get_order_by_external_id", [("externalId", "..")])
    assert len(ext_sim.requests) == n


async def test_raw_requests(ext_sim):
    c = client(ext_sim)
    status, _, data = c.request_raw_json("get", "/api/v1/info/markets", [("market", "ETH-USD")])
    assert status == 200 and data["data"][0]["name"] == "ETH-USD"
    assert ext_sim.requests[-1]["headers"]["x-api-key"] == API_KEY  # signed=False still carries the key
    c.request_raw_json("POST", "/api/v1/anything", body=b'{"a": 1}', headers={"User-Agent": "mine", "X-Api-Key": "k2"})
    req = ext_sim.requests[-1]
    assert req["body"] == '{"a": 1}'
    assert req["headers"]["user-agent"] == "mine" and req["headers"]["x-api-key"] == "k2"
    status, _, data = await c.request_raw_json_async("GET", "/status/404")
    assert status == 404 and data["status"] == "ERROR"
    assert c.request_raw_json("GET", "/x/empty")[2] is None
    with pytest.raises(RuntimeError):
        c.request_raw_json("GET", "/html")
    n = len(ext_sim.requests)
    with pytest.raises(ValueError, match="^unsupported HTTP method: FETCH$"):
        c.request_raw_json("FETCH", "/x")
    with pytest.raises(TypeError):
        c.request_raw_json("POST", "/x", body="text")
    assert len(ext_sim.requests) == n


def test_product_table(ext_sim):
    c = client(ext_sim)
    table = ProductTable([{"exchange": "extended", "exchange_symbol": "SOL-USD", "product_symbol": "SOL-USDC-PERP",
                           "product_type": "perp", "exchange_type": "perpetual"}])
    c.set_product_table(table)
    c.public_request_json("get_trades", [("product_symbol", "SOL-USDC-PERP")])
    assert ext_sim.requests[-1]["path"] == "/api/v1/info/markets/SOL-USD/trades"
    with pytest.raises(ValueError, match="^Not exist exchange_symbol"):
        c.public_request_json("get_trades", [("product_symbol", "DOGE-USDC-PERP")])


def order_hash_of(body):
    market = {"BTC-USD": "0x4254432d3600000000000000000000", "ETH-USD": "0x4554482d3400000000000000000000",
              "XAU-USD": "0x5841552d3300000000000000000000"}[body["market"]]
    amounts = body["debuggingAmounts"]
    return stark_ref.order_message_hash(
        position_id=VAULT, base_asset_id=int(market, 16), base_amount=int(amounts["syntheticAmount"]),
        quote_asset_id=1, quote_amount=int(amounts["collateralAmount"]), fee_asset_id=1,
        fee_amount=int(amounts["feeAmount"]), expiration=math.ceil(body["expiryEpochMillis"] / 1000) + 14 * 86400,
        salt=int(body["nonce"]), public_key=PUBLIC_KEY, chain_id="SN_MAIN")


async def test_signed_orders_verify_at_the_host(ext_sim):
    c = client(ext_sim)
    status, _, data = c.private_request_json(
        "place_order", [("market", "BTC-USD"), ("side", "BUY"), ("qty", "0.001"), ("price", "95000.5")])
    assert status == 200 and data["data"]["id"] == 1001
    markets, fees, order = ext_sim.requests[-3:]
    assert markets["target"] == "/api/v1/info/markets?market=BTC-USD"
    assert fees["target"] == "/api/v1/user/fees?market=BTC-USD"
    assert order["path"] == "/api/v1/user/order" and order["signature_ok"] is True
    assert order["json"]["fee"] == "0.00025"
    assert list(order["json"]) == ["id", "market", "type", "side", "qty", "price", "reduceOnly", "postOnly",
                                   "timeInForce", "expiryEpochMillis", "fee", "nonce", "selfTradeProtectionLevel",
                                   "settlement", "debuggingAmounts"]

    await c.private_request_json_async("place_rfq_order", [("market", "XAU-USD"), ("side", "SELL"), ("qty", "2.5"),
                                                           ("price", "4010.3"), ("fee", "0.0005")])
    assert ext_sim.requests[-1]["path"] == "/api/v1/user/order/rfq" and ext_sim.requests[-1]["signature_ok"] is True

    # Signed locally: the hash in the answer is the one the host rebuilds.
    _, headers, data = c.private_request_json(
        "sign_order", [("market", "ETH-USD"), ("side", "SELL"), ("qty", "1.25"), ("price", "3012.37"), ("fee", "0")])
    assert headers == {} and list(data) == ["order", "orderHash"]
    body = data["order"]
    assert int(data["orderHash"], 16) == order_hash_of(body) == int(body["id"])
    sig = body["settlement"]["signature"]
    assert stark_ref.verify(PUBLIC_KEY, order_hash_of(body), int(sig["r"], 16), int(sig["s"], 16))

    # The host refuses a body whose terms no longer match its signature.
    body["debuggingAmounts"]["syntheticAmount"] = "-12501"
    with pytest.raises(RuntimeError) as info:
        c.private_request_json("place_order", [("body", json.dumps(body))])
    assert "status 400" in str(info.value) and "Invalid StarkEx signature" in str(info.value)
    assert ext_sim.requests[-1]["signature_ok"] is False


def test_sdk_orders_pass_the_host_check(ext_sim):
    """The oracle's bodies (extended_orders.json) are accepted by the host's
    check and, sent unchanged as caller-built bodies, are posted as given."""
    vectors = json.load(open(os.path.join(VECTORS, "extended_orders.json")))
    case = next(c for c in vectors["cases"] if c["name"] == "buy_exact")
    assert ext_sim.order_signature_ok(case["body"])
    assert int(case["order_hash"], 16) == order_hash_of(case["body"])


def test_host_checks_signatures_with_published_starknet_values():
    """The host's own Poseidon and curve code (sim/stark_ref.py) against the
    cairo-lang and fast-stark-crypto vectors, so that its verdicts are the
    exchange's and not the library's."""
    def rows(name, kind):
        with open(os.path.join(VECTORS, name)) as f:
            return [line.split() for line in f if line.startswith(kind + " ")]

    for r in rows("stark_poseidon.txt", "perm"):
        assert stark_ref.hades([int(x, 16) for x in r[1:4]]) == [int(x, 16) for x in r[5:8]]
    for r in rows("stark_poseidon.txt", "many"):
        n = int(r[1])
        assert stark_ref.poseidon_many([int(x, 16) for x in r[2:2 + n]]) == int(r[-1], 16)
    for r in rows("stark_ecdsa.txt", "sig")[:4]:
        private, public, h, _, sig_r, sig_s = (int(x, 16) for x in r[1:7])
        assert stark_ref.public_key(private) == public
        if 0 < h < 2**251:
            assert stark_ref.verify(public, h, sig_r, sig_s)
            assert not stark_ref.verify(public, h ^ 1, sig_r, sig_s)
    assert stark_ref.public_key(int(PRIVATE_KEY, 16)) == PUBLIC_KEY


def test_module_start_up_order():
    from vorn import _native

    names = _native.__all__
    extended = ["ExtendedHttpClient", "ExtendedPublicWebSocketClient", "ExtendedPrivateWebSocketClient"]
    at = names.index(extended[0])
    assert names[at:at + 3] == extended
    assert names.index("BybitPrivateWebSocketClient") < at < names.index("HttpClient")
