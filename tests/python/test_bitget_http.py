import asyncio
import base64
import hashlib
import hmac
import inspect
import json
import time

import pytest

from checks import expect_error, expect_refusals
from vorn._native import BitgetHttpClient, ProductTable

KEY, SECRET, PASSPHRASE = "sim-key", "sim-secret", "sim-pass"
SPOT_ORDER = [("product_symbol", "BTC-USDT-SPOT"), ("side", "buy"), ("orderType", "limit"), ("force", "gtc"),
              ("size", "0.010"), ("price", "25000"), ("clientOid", "o-1")]
CREDENTIALS = "Signed Bitget requests require api_key, api_secret, and passphrase."


def signed_client(sim, **kw):
    return BitgetHttpClient(KEY, SECRET, PASSPHRASE, timeout=kw.pop("timeout", 2.0), base_url=sim.rest_url, **kw)


def expected_sign(req):
    prehash = req["headers"]["access-timestamp"] + req["method"] + req["target"] + req["body"]
    return base64.b64encode(hmac.new(SECRET.encode(), prehash.encode(), hashlib.sha256).digest()).decode()


def test_signatures_and_docstrings():
    assert str(inspect.signature(BitgetHttpClient)) == (
        "(api_key=None, api_secret=None, passphrase=None, timeout=10.0, base_url=None)")
    for name in ("request_raw_json", "request_raw_json_async"):
        assert getattr(BitgetHttpClient, name).__text_signature__ == (
            "($self, method, path, params=None, body=None, signed=True)")
    for name in ("public_request_json", "public_request_json_async", "private_request_json",
                 "private_request_json_async"):
        assert getattr(BitgetHttpClient, name).__text_signature__ == "($self, method_name, params=None)"
    assert BitgetHttpClient.set_product_table.__text_signature__ == "($self, table)"
    assert BitgetHttpClient.__doc__ == ""
    names = [n for n in dir(BitgetHttpClient) if not n.startswith("_")]
    assert sorted(names) == sorted(["set_product_table", "request_raw_json", "request_raw_json_async",
                                    "public_request_json", "public_request_json_async", "private_request_json",
                                    "private_request_json_async"])


@pytest.mark.parametrize(
    "kwargs, exc, text",
    [
        ({"timeout": None}, TypeError, None),
        ({"timeout": 0}, ValueError, "HTTP timeout must be a positive finite number."),
        ({"timeout": -1}, ValueError, "HTTP timeout must be a positive finite number."),
        ({"timeout": float("nan")}, ValueError, "HTTP timeout must be a positive finite number."),
        ({"timeout": float("inf")}, ValueError, "HTTP timeout must be a positive finite number."),
        ({"api_key": 5}, TypeError, None),
        ({"passphrase": b"p"}, TypeError, None),
    ],
)
def test_constructor_errors(kwargs, exc, text):
    expect_error(lambda: BitgetHttpClient(**kwargs), exc, text)


def test_signed_order_sync_and_async_give_the_result_tuple(bitget_sim):
    client = signed_client(bitget_sim)
    status, headers, data = client.private_request_json("place_spot_order", SPOT_ORDER)
    assert status == 200 and headers["content-type"] == "application/json"
    assert data["code"] == "00000" and data["data"] == {"orderId": "1213193981948866560", "clientOid": "o-1"}

    async def run():
        return await client.private_request_json_async("place_spot_order", SPOT_ORDER)

    assert asyncio.run(run())[2]["data"] == data["data"]
    first, second = bitget_sim.requests
    assert first["signature_ok"] and second["signature_ok"]
    assert first["method"] == "POST" and first["path"] == "/api/v2/spot/trade/place-order" and first["query"] == ""
    assert json.loads(first["body"]) == {"symbol": "BTCUSDT", "side": "buy", "orderType": "limit", "force": "gtc",
                                         "size": "0.010", "price": "25000", "clientOid": "o-1"}
    h = first["headers"]
    assert (h["access-key"], h["access-passphrase"], h["locale"], h["content-type"]) == (
        KEY, PASSPHRASE, "en-US", "application/json")
    assert abs(int(h["access-timestamp"]) - time.time() * 1000) < 10_000
    assert h["access-sign"] == expected_sign(first)


def test_signed_get_signs_the_query_it_sends(bitget_sim):
    client = signed_client(bitget_sim)
    client.private_request_json("get_spot_open_orders", [("product_symbol", "ETH-USDT-SPOT"), ("limit", "5")])
    (req,) = bitget_sim.requests
    assert req["method"] == "GET" and req["path"] == "/api/v2/spot/trade/unfilled-orders"
    assert dict(p.split("=") for p in req["query"].split("&")) == {"symbol": "ETHUSDT", "limit": "5"}
    assert req["body"] == "" and req["signature_ok"] and req["headers"]["access-sign"] == expected_sign(req)


def test_futures_orders_settle_in_their_product_types_coin(bitget_sim):
    client = signed_client(bitget_sim)
    base = [("product_symbol", "BTC-USDT-SWAP"), ("side", "buy"), ("orderType", "market"), ("size", "1")]
    for extra, coin in [([], "USDT"), ([("productType", "USDC-FUTURES")], "USDC"),
                        ([("productType", "COIN-FUTURES"), ("marginCoin", "BTC")], "BTC")]:
        client.private_request_json("place_futures_order", base + extra)
        body = json.loads(bitget_sim.requests[-1]["body"])
        assert body["marginCoin"] == coin and body["marginMode"] == "crossed"
    assert json.loads(bitget_sim.requests[0]["body"])["productType"] == "USDT-FUTURES"
    with pytest.raises(ValueError, match="^missing required parameter: marginCoin$"):
        client.private_request_json("place_futures_order", base + [("productType", "COIN-FUTURES")])
    assert len(bitget_sim.requests) == 3


def test_public_requests_carry_no_key_and_map_symbols(bitget_sim):
    client = BitgetHttpClient(timeout=2.0, base_url=bitget_sim.rest_url)
    status, _, data = client.public_request_json("get_spot_tickers", [("product_symbol", "BTC-USDT-SPOT")])
    assert status == 200 and data["data"][0]["symbol"] == "BTCUSDT"
    table = ProductTable([{"exchange": "bitget", "exchange_symbol": "PEPEUSDT", "product_symbol": "1000PEPE-USDT-SPOT",
                           "product_type": "spot", "exchange_type": "spot"}])
    client.set_product_table(table)
    del table
    client.public_request_json("get_spot_tickers", [("product_symbol", "1000PEPE-USDT-SPOT")])
    first, second = bitget_sim.requests
    assert (first["query"], second["query"]) == ("symbol=BTCUSDT", "symbol=PEPEUSDT")
    assert not any(k.startswith("access-") for k in first["headers"])


def test_error_envelopes_raise_with_the_exchanges_code(bitget_sim):
    client = signed_client(bitget_sim)
    bad = [p if p[0] != "size" else ("size", "999") for p in SPOT_ORDER]
    with pytest.raises(RuntimeError) as info:
        client.private_request_json("place_spot_order", bad)
    assert str(info.value) == "HTTP request failed with status 400: Bitget API Error: [43012] Insufficient balance"

    async def run():
        await client.private_request_json_async("place_spot_order", bad)

    with pytest.raises(RuntimeError, match=r"\[43012\]"):
        asyncio.run(run())
    wrong = BitgetHttpClient(KEY, "other-secret", PASSPHRASE, timeout=2.0, base_url=bitget_sim.rest_url)
    with pytest.raises(RuntimeError, match=r"^HTTP request failed with status 400: Bitget API Error: \[40009\] "
                                           r"sign signature error$"):
        wrong.private_request_json("get_spot_open_orders")
    assert bitget_sim.requests[-1]["signature_ok"] is False
    # A "00000" envelope with a failing status is still a failure.
    bitget_sim.forced_answer = (503, {"code": "00000", "msg": "success", "data": None})
    with pytest.raises(RuntimeError, match=r"^HTTP request failed with status 503"):
        client.private_request_json("get_spot_open_orders")


@pytest.mark.parametrize(
    "answer, text",
    [
        ((200, {"code": "40034", "msg": "Parameter does not exist", "data": None}),
         "HTTP request failed with status 200: Bitget API Error: [40034] Parameter does not exist"),
        ((200, {"code": 40808, "message": "Parameter verification exception"}),
         "HTTP request failed with status 200: Bitget API Error: [40808] Parameter verification exception"),
        ((200, [{"code": "00000"}]), "HTTP request failed with status 200: Bitget API Error: [] Unknown error"),
        ((200, "00000"), "HTTP request failed with status 200: Bitget API Error: [] Unknown error"),
    ],
)
def test_error_codes_inside_a_200_and_non_object_bodies(bitget_sim, answer, text):
    bitget_sim.forced_answer = answer
    client = signed_client(bitget_sim)
    with pytest.raises(RuntimeError) as info:
        client.private_request_json("get_spot_open_orders")
    assert str(info.value) == text
    assert not hasattr(info.value, "status_code")  # the text carries the status and the exchange's code
    # The raw request hands back whatever came.
    assert client.request_raw_json("GET", "/api/v2/spot/trade/unfilled-orders")[2] == answer[1]


def test_refusals_raise_value_error_and_send_nothing(bitget_sim):
    client = signed_client(bitget_sim)
    cases = [
        ("public", "get_ticker", [], "unsupported Bitget public method: get_ticker"),
        ("private", "place_orders", [], "unsupported Bitget private method: place_orders"),
        ("private", "place_spot_order", [p for p in SPOT_ORDER if p[0] != "size"],
         "missing required parameter: size"),
        ("private", "place_spot_order", SPOT_ORDER + [("size", "5")], "duplicate Bitget parameter: size"),
        ("public", "get_spot_tickers", [("product_symbol", "A"), ("product_symbol", "B")],
         "duplicate Bitget parameter: product_symbol"),
    ]
    expect_refusals(client, cases)
    anonymous = BitgetHttpClient(timeout=2.0, base_url=bitget_sim.rest_url)
    with pytest.raises(ValueError, match=f"^{CREDENTIALS}$"):
        anonymous.private_request_json("get_spot_open_orders")
    with pytest.raises(ValueError, match=f"^{CREDENTIALS}$"):
        anonymous.request_raw_json("GET", "/api/v2/spot/account/assets")
    with pytest.raises(TypeError):
        client.public_request_json("get_spot_tickers", "product_symbol=BTCUSDT")
    assert bitget_sim.requests == []
    assert client.public_request_json("get_spot_coins", None)[2]["data"] == {}
    assert client.public_request_json("get_spot_coins", [])[2]["data"] == {}
    assert bitget_sim.requests[0]["target"] == bitget_sim.requests[1]["target"] == "/api/v2/spot/public/coins"


def test_raw_requests_return_every_answer_and_sign_what_they_send(bitget_sim):
    client = signed_client(bitget_sim)
    status, _, data = client.request_raw_json("get", "/status/404", signed=False)
    assert status == 404 and data["code"] == "00000"
    assert client.request_raw_json("GET", "/empty", signed=False)[2] is None
    with pytest.raises(RuntimeError):
        client.request_raw_json("GET", "/html", signed=False)
    status, _, data = client.request_raw_json("GET", "/api/v2/x", [("a", "1"), ("b", "x y")])
    assert status == 200 and data["code"] == "00000"
    req = bitget_sim.requests[-1]
    assert req["query"] == "a=1&b=x+y" and req["body"] == "" and req["signature_ok"]
    # A POST sends its body and its params, both signed.
    client.request_raw_json("POST", "/api/v2/y", [("q", "1")], b'{"k":1}')
    req = bitget_sim.requests[-1]
    assert (req["query"], req["body"], req["signature_ok"]) == ("q=1", '{"k":1}', True)
    client.request_raw_json("DELETE", "/api/v2/z", [("id", "7")])
    req = bitget_sim.requests[-1]
    assert (req["method"], req["query"], req["body"], req["signature_ok"]) == ("DELETE", "id=7", "", True)
    sent = len(bitget_sim.requests)
    for method in ("GET", "DELETE"):
        with pytest.raises(ValueError, match=f"^Bitget {method} requests cannot carry a body; pass params instead.$"):
            client.request_raw_json(method, "/api/v2/x", None, b"{}")
    with pytest.raises(ValueError, match="^unsupported HTTP method: HEAD$"):
        client.request_raw_json("HEAD", "/x")
    with pytest.raises(ValueError, match="^unsupported HTTP method: HEAD$"):
        client.request_raw_json_async("HEAD", "/x")
    assert len(bitget_sim.requests) == sent


def test_catalogue_post_row_sends_its_query_unescaped(bitget_sim):
    client = signed_client(bitget_sim)
    with pytest.raises(ValueError, match="^Bitget: confirm=true is required$"):
        client.private_request_json("p2p_order_management_release_asset", [("orderId", "12")])
    assert bitget_sim.requests == []
    status, _, _ = client.private_request_json("p2p_order_management_release_asset",
                                               [("confirm", "true"), ("orderId", "12 3/4")])
    (req,) = bitget_sim.requests
    assert (status, req["method"], req["path"], req["query"], req["body"]) == (
        200, "POST", "/api/v3/p2p/order-release", "orderId=12+3%2F4", "")
    assert req["signature_ok"]


def test_async_requests_run_concurrently(bitget_sim):
    client = signed_client(bitget_sim)

    async def run():
        return await asyncio.gather(*(client.private_request_json_async("get_spot_open_orders") for _ in range(8)))

    results = asyncio.run(run())
    assert all(r[0] == 200 for r in results) and len(bitget_sim.requests) == 8
    assert all(r["signature_ok"] for r in bitget_sim.requests)


@pytest.mark.parametrize(
    "name, params, text",
    [
        ("place_spot_order", [("size", "0")], "size must be a positive plain decimal string"),
        ("place_spot_limit_buy_order", [("price", "1e5")], "price requires a plain decimal string"),
        ("place_futures_order", [("size", "-1")], "size requires a plain decimal string"),
        ("place_futures_order", [("presetStopLossPrice", "0")], "presetStopLossPrice must be a positive plain decimal string"),
        ("transfer", [("amount", "inf")], "amount requires a plain decimal string"),
        ("set_futures_leverage", [("leverage", "0")], "leverage must be a positive plain decimal string"),
    ],
)
def test_input_contracts_refuse_bad_amounts_before_sending(bitget_sim, name, params, text):
    client = signed_client(bitget_sim)
    with pytest.raises(ValueError) as info:
        client.private_request_json(name, params)
    assert str(info.value) == text
    assert bitget_sim.requests == []


def test_input_contracts_accept_what_bitget_takes(bitget_sim):
    client = signed_client(bitget_sim)
    # A market take-profit executes at "0"; a margin adjustment may be negative; a position's
    # take-profit/stop-loss has no size.
    client.private_request_json("place_futures_tpsl_order", [
        ("product_symbol", "BTC-USDT-SWAP"), ("productType", "USDT-FUTURES"), ("marginCoin", "USDT"),
        ("planType", "pos_profit"), ("triggerPrice", "70000"), ("executePrice", "0"), ("holdSide", "long"),
        ("size", "")])
    client.private_request_json("adjust_futures_position_margin", [
        ("product_symbol", "BTC-USDT-SWAP"), ("productType", "USDT-FUTURES"), ("marginCoin", "USDT"),
        ("amount", "-5.5"), ("holdSide", "long")])
    assert len(bitget_sim.requests) == 2
