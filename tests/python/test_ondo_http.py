"""OndoHttpClient against the simulated exchange, which checks every HMAC
signature (Python's hmac) over the request as it arrived."""

import asyncio
import hashlib
import hmac
import json
import time

import pytest

from checks import expect_unsent_refusal
from sim.ondo_server import API_KEY_ID, API_SECRET
from vorn import OndoHttpClient, ProductTable

LIMIT = [("market", "BTC-USD-SWAP"), ("side", "buy"), ("price", "100.5"), ("size", "1")]


def client(sim, **kw):
    kw.setdefault("api_key_id", API_KEY_ID)
    kw.setdefault("api_secret", API_SECRET)
    return OndoHttpClient(base_url=sim.rest_url, **kw)


def last(sim):
    return sim.requests[-1]


def test_constructor_and_signatures():
    assert OndoHttpClient.__text_signature__ == "(api_key_id=None, api_secret=None, timeout=10.0, base_url=None)"
    assert OndoHttpClient.request_raw_json.__text_signature__ == (
        "($self, method, path, params=None, body=None, signed=False, headers=None)")
    assert OndoHttpClient.private_request_json_async.__text_signature__ == "($self, method_name, params=None)"
    assert OndoHttpClient.set_product_table.__text_signature__ == "($self, table)"
    OndoHttpClient()
    for timeout in (0, -1.0, float("nan"), float("inf")):
        with pytest.raises(ValueError, match=r"^HTTP timeout must be a positive finite number\.$"):
            OndoHttpClient(api_key_id="k", timeout=timeout)
    for kw, text in [
        ({"api_key_id": "k"}, "Ondo api_key_id and api_secret must be provided together."),
        ({"api_secret": "s"}, "Ondo api_key_id and api_secret must be provided together."),
        ({"api_key_id": "  "}, "Ondo API key ID must not be empty"),
        ({"api_key_id": "k", "api_secret": "\u2003"}, "Ondo API secret must not be empty"),
        ({"base_url": "ftp://x"}, "Ondo REST base URL must use http:// or https://"),
        ({"base_url": "HTTPS://x"}, "Ondo REST base URL must use http:// or https://"),
    ]:
        with pytest.raises(ValueError) as info:
            OndoHttpClient(**kw)
        assert str(info.value) == text
    for kw in ({"timeout": None}, {"api_key_id": 5}, {"base_url": b"http://x"}):
        with pytest.raises(TypeError):
            OndoHttpClient(**kw)


def test_signed_order_sync_and_async_on_the_wire(ondo_sim):
    c = client(ondo_sim, api_key_id=f"  {API_KEY_ID} ")
    status, headers, data = c.private_request_json("place_order", LIMIT)
    assert status == 200 and headers["content-type"] == "application/json"
    assert data == {"success": True, "data": {"orderID": "42", "market": "BTC-USD.P"}}
    req = last(ondo_sim)
    assert (req["method"], req["target"], req["signature_ok"]) == ("POST", "/v1/perps/orders", True)
    assert req["body"] == '{"market":"BTC-USD.P","side":"buy","price":"100.5","size":"1"}'
    h = req["headers"]
    assert h["ondo-key-id"] == API_KEY_ID
    assert h["ondo-sign"] == hmac.new(API_SECRET.encode(), (h["ondo-timestamp"] + "POST/v1/perps/orders" +
                                                            req["body"]).encode(), hashlib.sha256).hexdigest()
    assert abs(int(h["ondo-timestamp"]) - time.time() * 1000) < 60000

    async def go():
        return await c.private_request_json_async("get_orders", [("status", "open"), ("cursor", "a b/c&d"),
                                                                 ("market", "ETH-USD-SWAP")])

    status, _, data = asyncio.run(go())
    assert status == 200 and data == {"success": True, "data": {}}
    req = last(ondo_sim)
    assert req["target"] == "/v1/perps/orders?status=open&cursor=a+b%2Fc%26d&market=ETH-USD.P"
    assert req["body"] == "" and req["signature_ok"] is True

    status, _, data = c.private_request_json("cancel_order", [("orderID", "42")])
    assert data["data"] == {"orderID": "42"}
    assert (last(ondo_sim)["method"], last(ondo_sim)["target"]) == ("DELETE", "/v1/perps/orders/42")

    status, _, data = c.private_request_json("get_account")
    assert (last(ondo_sim)["target"], last(ondo_sim)["signature_ok"]) == ("/v1/account", True)


def test_public_data_and_the_login_challenge(ondo_sim):
    c = OndoHttpClient(base_url=ondo_sim.rest_url + "/")
    status, _, data = c.public_request_json("get_markets")
    assert status == 200 and data["data"][0]["market"] == "BTC-USD.P"
    req = last(ondo_sim)
    assert req["target"] == "/v1/markets" and req["signature_ok"] is None and "ondo-sign" not in req["headers"]

    c.public_request_json("get_trades", [("product_symbol", "BTC-USD-SWAP"), ("limit", "50")])
    assert last(ondo_sim)["target"] == "/v1/perps/trades?market=BTC-USD.P&limit=50"
    c.public_request_json("get_spot_depth", [("market", "SPY-USDC-SPOT")])
    assert last(ondo_sim)["target"] == "/v1/spot/depth?market=SPY-USDC"

    wallet = "0x5aAeb6053F3E94C9b9A09f33669435E7Ef1BeAed"
    status, _, data = c.public_request_json("get_login_challenge", [("walletAddress", wallet), ("chainId", "1")])
    req = last(ondo_sim)
    assert (req["method"], req["target"]) == ("POST", "/v1/auth/erc-4361/login/get_challenge")
    assert req["body"] == '{"walletAddress":"0x5aAeb6053F3E94C9b9A09f33669435E7Ef1BeAed","chainId":"1"}'
    assert "ondo-sign" not in req["headers"]
    # The challenge is the ERC-4361 message the wallet signs, returned as the exchange wrote it.
    assert data["data"]["message"] == (
        "app.ondo.finance wants you to sign in with your Ethereum account:\n"
        f"{wallet}\n\nSign in to Ondo\n\nURI: https://app.ondo.finance\nVersion: 1\nChain ID: 1\n"
        "Nonce: 8kX2bQ9fTz\nIssued At: 2026-01-01T00:00:00.000Z")
    c.public_request_json("complete_login_challenge", [("id", "challenge-1"), ("signature", "0x" + "ab" * 65),
                                                        ("source", "api")])
    assert json.loads(last(ondo_sim)["body"]) == {"id": "challenge-1", "signature": "0x" + "ab" * 65, "source": "api"}
    n = len(ondo_sim.requests)
    for params, text in [
        ([("walletAddress", wallet), ("chainId", "137")], "Ondo login chainId must be 1 or 43114"),
        ([("walletAddress", " "), ("chainId", "1")], "Ondo parameter walletAddress must not be empty"),
        ([("chainId", "1")], "walletAddress: required parameter is missing"),
        ([("walletAddress", wallet), ("chainId", "1"), ("nonce", "x")], "unsupported Ondo parameter: nonce"),
    ]:
        with pytest.raises(ValueError) as info:
            c.public_request_json("get_login_challenge", params)
        assert str(info.value) == text
    assert len(ondo_sim.requests) == n


def test_clock_skew_is_learned_with_one_resend(ondo_sim):
    c = client(ondo_sim)
    ondo_sim.skew_ms = 3_600_000
    status, _, data = c.private_request_json("get_balance")
    assert status == 200
    first, second = ondo_sim.requests[-2:]
    assert first["signature_ok"] and second["signature_ok"]
    assert first["headers"]["ondo-sign"] != second["headers"]["ondo-sign"]
    assert int(second["headers"]["ondo-timestamp"]) - int(first["headers"]["ondo-timestamp"]) > 3_500_000
    # Every later signed request of the object, raw or named, sync or async, starts corrected: sent once.
    n = len(ondo_sim.requests)
    c.request_raw_json("GET", "/v1/perps/positions", signed=True)
    async def positions():
        return await c.private_request_json_async("get_positions")

    asyncio.run(positions())
    assert len(ondo_sim.requests) == n + 2
    # A new object starts from the local clock again: one rejection, one resend.
    other = client(ondo_sim)
    status, _, data = other.request_raw_json("GET", "/v1/account", signed=True)
    assert status == 200 and len(ondo_sim.requests) == n + 4
    # An unsigned request is never resent.
    status, _, data = OndoHttpClient(base_url=ondo_sim.rest_url).request_raw_json("GET", "/status/401")
    assert status == 401 and len(ondo_sim.requests) == n + 5


def test_errors_carry_the_exchange_answer(ondo_sim):
    c = client(ondo_sim)
    with pytest.raises(RuntimeError) as info:
        c.private_request_json("place_order", [("market", "BTC-USD.P"), ("side", "buy"), ("price", "1"), ("size", "999")])
    assert str(info.value) == "runtime error: Ondo insufficient_margin: no margin"
    assert info.value.__class__ is RuntimeError
    with pytest.raises(RuntimeError):
        c.request_raw_json("GET", "/html")
    bad = client(ondo_sim, api_secret="wrong")
    with pytest.raises(RuntimeError) as info:
        bad.private_request_json("get_account")
    assert str(info.value).startswith("HTTP request failed with status 401: ")
    status, _, data = bad.request_raw_json("GET", "/v1/account", signed=True)
    assert status == 401 and data["error_code"] == "invalid_signature"
    status, _, data = c.request_raw_json("GET", "/v1/perps/fills/empty")
    assert (status, data) == (200, None)
    status, headers, data = c.private_request_json("export_fills_csv", [("market", "BTC-USD.P")])
    assert headers["content-type"].startswith("text/csv") and data == "time,market,size\n1,BTC-USD.P,1\n"


def test_refusals_are_value_errors_and_send_nothing(ondo_sim):
    c = client(ondo_sim)
    n = len(ondo_sim.requests)
    for name, params, text in [
        ("get_markets", None, "unsupported Ondo private method: get_markets"),
        ("Get_Account", None, "unsupported Ondo private method: Get_Account"),
        ("get_order", [("orderID", "..")], "invalid Ondo path parameter orderID: .."),
        ("get_order", [("orderID", "abc/def")], "invalid Ondo path parameter orderID: abc/def"),
        ("delete_api_key", [("apiKeyID", "k")], "delete_api_key: confirm=true is required"),
        ("delete_api_key", [("apiKeyID", "k"), ("confirm", "true"), ("confirm", "true")], "confirm: must be a single boolean"),
        ("place_order", [("market", "BTC-USD.P"), ("side", "sell"), ("type", "market"), ("quoteSize", "10")],
         "Ondo market sell orders cannot use quoteSize"),
        ("place_batch_orders", [("orders", json.dumps([dict(LIMIT)] * 21))],
         "Ondo batch orders must contain between 1 and 20 orders"),
        ("create_withdrawal", [("customer_withdrawal_id", "w"), ("symbol", "USDC"), ("network", "ethereum"),
                               ("amount", "abc"), ("address", "a")], "amount requires a plain decimal string"),
    ]:
        with pytest.raises(ValueError) as info:
            c.private_request_json(name, params)
        assert str(info.value) == text, name
    with pytest.raises(ValueError, match=r"^unsupported Ondo public method: get_account$"):
        c.public_request_json("get_account")
    with pytest.raises(ValueError, match=r"^Signed Ondo requests require api_key_id and api_secret\.$"):
        OndoHttpClient(base_url=ondo_sim.rest_url).private_request_json("get_account")
    with pytest.raises(ValueError, match=r"^unsupported HTTP method: TRACE$"):
        c.request_raw_json_async("TRACE", "/x")
    with pytest.raises(ValueError, match=r"^invalid header name "):
        c.request_raw_json("GET", "/x", headers={"bad name": "1"})
    assert len(ondo_sim.requests) == n
    for kw in ({"signed": None}, {"params": "a=b"}, {"params": [["a", "b"]]}, {"body": "text"}):
        with pytest.raises(TypeError):
            c.request_raw_json("GET", "/x", **kw)


WITHDRAWAL = [("customer_withdrawal_id", "w"), ("symbol", "USDC"), ("network", "ethereum"), ("address", "a")]


@pytest.mark.parametrize("name, params, sent, text", [
    # The order and TWAP families take prices and sizes as texts: the exchange
    # judges their value.
    ("place_order", [("market", "BTC-USD.P"), ("side", "buy"), ("price", "1e2"), ("size", "0")],
     {"price": "1e2", "size": "0"}, None),
    ("place_order", [("market", "BTC-USD.P"), ("side", "buy"), ("price", "-1"), ("size", "1")],
     {"price": "-1"}, None),
    ("set_stop_order", [("market", "BTC-USD.P"), ("positionDirection", "long"), ("type", "stopLoss"),
                        ("triggerPrice", "0"), ("quantity", "0.0")], {"triggerPrice": "0", "quantity": "0.0"}, None),
    ("place_twap_order", [("market", "BTC-USD.P"), ("side", "sell"), ("size", "0"), ("runningTime", "600"),
                          ("frequency", "30"), ("maxPrice", "0")], {"size": "0", "maxPrice": "0"}, None),
    ("set_leverage", [("market", "BTC-USD.P"), ("leverage", "0")], {"leverage": "0"}, None),
    # A blank value is the family's to refuse, with its own text.
    ("place_order", [("market", "BTC-USD.P"), ("side", "buy"), ("price", " "), ("size", "1")], None,
     "Ondo parameter price must not be empty"),
    ("place_twap_order", [("market", "BTC-USD.P"), ("side", "sell"), ("size", ""), ("runningTime", "600"),
                          ("frequency", "30")], None, "Ondo parameter size must not be empty"),
    # Leverage and withdrawal amounts stay decimal texts.
    ("set_leverage", [("market", "BTC-USD.P"), ("leverage", "1e1")], None, "leverage requires a plain decimal string"),
    ("create_withdrawal", WITHDRAWAL + [("amount", "0")], None,
     "Ondo withdrawal amount must be a positive plain decimal string"),
])
def test_decimal_rules_of_the_order_families(ondo_sim, name, params, sent, text):
    c = client(ondo_sim)
    if text is not None:
        expect_unsent_refusal(ondo_sim, lambda: c.private_request_json(name, params), text)
        return
    c.private_request_json(name, params)
    req = last(ondo_sim)
    body = json.loads(req["body"])
    assert req["signature_ok"] is True and {k: body[k] for k in sent} == sent


def test_raw_requests_send_what_they_are_given(ondo_sim):
    c = client(ondo_sim)
    status, _, data = c.request_raw_json("get", "/v1/markets")
    assert status == 200 and data["success"] is True
    c.request_raw_json("POST", "/v1/custom", params=[("a", "1 2")], body=b'{"x":1}', signed=True,
                       headers={"X-Trace": "t", "Accept": "text/plain"})
    req = last(ondo_sim)
    assert req["target"] == "/v1/custom?a=1+2" and req["body"] == '{"x":1}' and req["signature_ok"] is True
    assert req["headers"]["accept"] == "text/plain" and req["headers"]["x-trace"] == "t"
    c.request_raw_json("GET", "/v1/custom", body=bytearray(b"raw"))
    assert last(ondo_sim)["body"] == "raw"
    status, _, data = c.request_raw_json("GET", "/status/404")
    assert (status, data) == (404, {"status": 404})


async def test_product_table_mapping(ondo_sim):
    c = client(ondo_sim)
    with pytest.raises(ValueError, match=r"^invalid Ondo product symbol: TSLA-USD$"):
        c.private_request_json("get_max_order_size", [("product_symbol", "TSLA-USD")])
    # An awaitable made before the table is set keeps the client it was made with.
    pending = c.private_request_json_async("get_max_order_size", [("product_symbol", "TSLA-USD")])
    c.set_product_table(ProductTable([{"exchange": "ondo", "exchange_symbol": "TSLAX-USD.P",
                                       "product_symbol": "TSLA-USD", "product_type": "swap",
                                       "exchange_type": "perp"}]))
    with pytest.raises(ValueError, match=r"^invalid Ondo product symbol: TSLA-USD$"):
        await pending
    await c.private_request_json_async("get_max_order_size", [("product_symbol", "TSLA-USD"), ("buffer", "0.1")])
    assert last(ondo_sim)["target"] == "/v1/perps/max_order_size?market=TSLAX-USD.P&buffer=0.1"
    # A product symbol the table does not know still maps by its BASE-QUOTE-SWAP form.
    c.private_request_json("get_max_order_size", [("product_symbol", "ETH-USD-SWAP")])
    assert last(ondo_sim)["target"] == "/v1/perps/max_order_size?market=ETH-USD.P"
    with pytest.raises(TypeError):
        c.set_product_table({"exchange": "ondo"})


def test_module_start_up_order():
    from vorn import _native

    names = _native.__all__
    ondo = ["OndoHttpClient", "OndoPublicWebSocketClient", "OndoPrivateWebSocketClient"]
    at = names.index(ondo[0])
    assert names[at:at + 3] == ondo
    assert names.index("OkxHttpClient") < at < names.index("BinanceWebSocketApiClient")
