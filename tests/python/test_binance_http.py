"""BinanceHttpClient against the simulated Binance on 127.0.0.1."""

import asyncio
import json
import math

import pytest

from sim.binance_server import BinanceSim
from vorn._native import BinanceHttpClient, ProductTable

KEY = "sim-key"
SECRET = "sim-secret"


@pytest.fixture(scope="module")
def sim():
    with BinanceSim(api_key=KEY, api_secret=SECRET) as s:
        yield s


@pytest.fixture
def exchange(sim):
    sim.http_requests.clear()
    return sim


def make_client(sim, key=KEY, secret=SECRET, **kw):
    base = sim.http_url + "/m/"
    return BinanceHttpClient(
        key, secret, 5.0,
        spot_base_url=base + "spot", futures_base_url=base + "futures", options_base_url=base + "options",
        coin_futures_base_url=base + "coin", portfolio_margin_base_url=base + "pm", alpha_base_url=base + "alpha",
        **kw,
    )


ORDER = [("symbol", "BTCUSDT"), ("side", "SELL"), ("type", "MARKET"), ("quantity", "10")]


def orders(sim):
    return [r for r in sim.http_requests if r["path"] == "/api/v3/order"]


def test_signed_order_sync_returns_status_headers_and_json_bytes(exchange):
    status, headers, data = make_client(exchange).request("POST", "spot", "/api/v3/order", ORDER)
    assert status == 200
    assert headers["content-type"] == "application/json"
    assert list(headers) == sorted(headers)
    assert isinstance(data, bytes)
    assert json.loads(data)["orderId"] == 28
    assert data == json.dumps(json.loads(data), separators=(",", ":")).encode()
    (sent,) = orders(exchange)
    assert sent["signature_ok"]
    assert sent["headers"]["x-mbx-apikey"] == KEY
    assert list(sent["params"])[:4] == ["symbol", "side", "type", "quantity"]
    assert "timestamp" in sent["params"]


async def test_signed_order_async(exchange):
    client = make_client(exchange)
    results = await asyncio.gather(*[client.request_async("POST", "spot", "/api/v3/order", ORDER) for _ in range(20)])
    assert {r[0] for r in results} == {200}
    assert len(orders(exchange)) == 20
    assert all(r["signature_ok"] for r in orders(exchange))


def test_exchange_errors_become_runtime_errors(exchange):
    client = make_client(exchange)
    with pytest.raises(RuntimeError, match=r"BINANCE API Error: \[-1121\] Invalid symbol\."):
        client.request("POST", "spot", "/api/v3/order", [("symbol", "REJECT"), ("side", "BUY"), ("type", "MARKET")])
    # An answer with per-order results keeps them for the caller.
    with pytest.raises(RuntimeError) as e:
        client.request("POST", "spot", "/api/v3/order/cancelReplace", [("symbol", "BTCUSDT")])
    assert e.value.status_code == 400
    assert e.value.response_data["cancelResult"] == "FAILURE"
    assert ("content-type", "application/json") in e.value.resp_headers


async def test_wrong_secret_is_refused_by_the_exchange_async(exchange):
    client = make_client(exchange, secret="not-the-secret")
    with pytest.raises(RuntimeError, match=r"\[-1022\] Signature for this request is not valid"):
        await client.request_async("POST", "spot", "/api/v3/order", ORDER)
    assert not orders(exchange)[0]["signature_ok"]


@pytest.mark.parametrize(
    "market, tag",
    [("WALLET", "spot"), ("Wallet", "spot"), ("spot", "spot"), ("swap", "futures"), ("Future", "futures"),
     ("options", "options"), ("option", "options"), ("pm", "pm"), ("portfolio_margin", "pm"),
     ("stock", "spot"), ("EQUITY", "spot")],
)
def test_market_names_choose_the_host(exchange, market, tag):
    status, _, data = make_client(exchange).request_raw_json("GET", market, "/api/v3/ticker/price", signed=False)
    assert status == 200
    assert exchange.http_requests[-1]["tag"] == tag


def test_unknown_market_method_and_path_raise_before_sending(exchange):
    client = make_client(exchange)
    with pytest.raises(ValueError, match="^unsupported Binance market: coin_futures$"):
        client.request("GET", "coin_futures", "/dapi/v1/time")
    with pytest.raises(ValueError, match="^unsupported Binance market: $"):
        client.request("GET", "", "/api/v3/time")
    # the method is checked before the market
    with pytest.raises(ValueError, match="^unsupported HTTP method: FETCH$"):
        client.request("FETCH", "nowhere", "/api/v3/time")
    with pytest.raises(ValueError, match="^unsupported Binance API path: /v1/x$"):
        client.request_raw_auto_json("GET", "/v1/x")
    assert exchange.http_requests == []


async def test_async_forms_check_method_at_the_call_and_path_in_the_awaitable(exchange):
    client = make_client(exchange)
    with pytest.raises(ValueError, match="unsupported HTTP method"):
        client.request_async("FETCH", "spot", "/api/v3/time")
    pending = client.request_raw_auto_json_async("GET", "/v1/x")
    with pytest.raises(ValueError, match="^unsupported Binance API path: /v1/x$"):
        await pending


def test_raw_json_returns_any_status_and_none_for_empty_body(exchange):
    client = make_client(exchange)
    status, _, data = client.request_raw_json("GET", "spot", "/status/500", signed=False)
    assert (status, data) == (500, {"code": -1000, "msg": "simulated"})
    status, _, data = client.request_raw_json("GET", "spot", "/nope", signed=False)
    assert status == 404
    status, _, data = client.request_raw_auto_json("GET", "/api/v3/empty", signed=False)
    assert data is None


async def test_raw_auto_finds_the_market_from_the_path(exchange):
    client = make_client(exchange)
    status, _, data = await client.request_raw_auto_json_async("GET", "/dapi/v1/time", signed=False)
    assert status == 200 and "serverTime" in data
    assert exchange.http_requests[-1]["tag"] == "coin"


def test_params_none_and_empty_send_the_same_request_and_signed_defaults_true(exchange):
    client = make_client(exchange)
    client.request_raw_json("GET", "spot", "/api/v3/ticker/price", None, False)
    client.request_raw_json("GET", "spot", "/api/v3/ticker/price", [], False)
    a, b = exchange.http_requests[-2:]
    assert a["query"] == b["query"] == ""
    client.request_raw_json("POST", "spot", "/api/v3/order", ORDER)
    assert exchange.http_requests[-1]["signature_ok"]


@pytest.mark.parametrize(
    "params", ["symbol=BTCUSDT", {"symbol": "BTCUSDT"}, iter([("a", "b")]), [["a", "b"]], [("a", 1)], [("a", "b", "c")]]
)
def test_bad_params_raise_type_error(exchange, params):
    with pytest.raises(TypeError, match="params"):
        make_client(exchange).request("GET", "spot", "/api/v3/time", params)
    assert exchange.http_requests == []


def test_params_take_any_sequence(exchange):
    import collections

    client = make_client(exchange)
    for params in (collections.deque([("symbol", "BTCUSDT")]), collections.UserList([("symbol", "BTCUSDT")]),
                   (("symbol", "BTCUSDT"),)):
        client.request_raw_json("GET", "spot", "/api/v3/ticker/price", params, False)
        assert exchange.http_requests[-1]["query"] == "symbol=BTCUSDT"
    client.request_raw_json("GET", "spot", "/api/v3/ticker/price", range(0), False)
    assert exchange.http_requests[-1]["query"] == ""


def test_signed_must_be_a_bool(exchange):
    with pytest.raises(TypeError, match="signed"):
        make_client(exchange).request("GET", "spot", "/api/v3/time", None, 1)


@pytest.mark.parametrize("timeout", [0, -1.0, math.nan, math.inf])
def test_bad_timeouts(timeout):
    with pytest.raises(ValueError, match=r"^HTTP timeout must be a positive finite number\.$"):
        BinanceHttpClient(timeout=timeout)


def test_timeout_types():
    BinanceHttpClient(timeout=5)
    with pytest.raises(TypeError, match="timeout"):
        BinanceHttpClient(timeout=None)
    with pytest.raises(TypeError, match="api_key"):
        BinanceHttpClient(api_key=5)


def test_named_operations(exchange):
    client = make_client(exchange)
    status, _, data = client.private_request_json("create_futures_listen_key")
    assert status == 200 and data == {"listenKey": "simKey%d" % exchange.listen_key_seq}
    assert exchange.http_requests[-1]["tag"] == "futures"
    with pytest.raises(ValueError, match="^unsupported Binance public method: no_such_method$"):
        client.public_request_json("no_such_method")


async def test_named_operations_async(exchange):
    client = make_client(exchange)
    status, _, data = await client.private_request_json_async("create_futures_listen_key")
    assert "listenKey" in data
    with pytest.raises(ValueError, match="^unsupported Binance private method: no_such_method$"):
        await client.private_request_json_async("no_such_method", [])


def test_missing_api_key(exchange):
    client = BinanceHttpClient(futures_base_url=exchange.http_url)
    with pytest.raises(ValueError, match="^Binance API key is required for this request.$"):
        client.private_request_json("create_futures_listen_key")


def table(symbol):
    return ProductTable([{"exchange": "binance", "exchange_symbol": symbol, "product_symbol": "BTC-USDT-SWAP",
                          "product_type": "SWAP", "exchange_type": "futures"}])


def test_set_product_table_maps_symbols_with_its_own_copy(exchange):
    client = make_client(exchange)
    _, _, data = client.public_request_json("get_futures_ticker", [("product_symbol", "BTC-USDT-SWAP")])
    assert data["symbol"] == "BTCUSDT"  # no table: the plain BASEQUOTE form
    client.set_product_table(table("XBTUSDT"))
    _, _, data = client.public_request_json("get_futures_ticker", [("product_symbol", "BTC-USDT-SWAP")])
    assert data["symbol"] == "XBTUSDT"
    client.set_product_table(table("YBTUSDT"))
    assert client.public_request_json("get_futures_ticker", [("product_symbol", "BTC-USDT-SWAP")])[2]["symbol"] == "YBTUSDT"
    with pytest.raises(TypeError):
        client.set_product_table([])


def test_signatures():
    import inspect

    assert str(inspect.signature(BinanceHttpClient)) == (
        "(api_key=None, api_secret=None, timeout=10.0, spot_base_url=None, futures_base_url=None, "
        "options_base_url=None, coin_futures_base_url=None, portfolio_margin_base_url=None, alpha_base_url=None)"
    )
    assert str(inspect.signature(BinanceHttpClient.request)) == "(self, /, method, market, path, params=None, signed=True)"
    names = [m for m in vars(BinanceHttpClient) if not m.startswith("__")]
    assert names[:3] == ["set_product_table", "request", "request_async"]


@pytest.mark.parametrize(
    "kind, name, params, method, path, tag, expected, keyed",
    [
        ("public", "alpha_full_depth", [("symbol", "ALPHA_175USDT"), ("limit", "5")], "GET",
         "/bapi/defi/v1/public/alpha-trade/fullDepth", "alpha", {"symbol": "ALPHA_175USDT", "limit": "5"}, False),
        ("private", "get_margin_risk_coefficients", [], "GET", "/sapi/v1/margin/tradeCoeff", "spot", {}, True),
        ("public", "get_wallet_spot_asset_tags", [("tag", "BSC")], "GET", "/sapi/v1/spot/asset/tags", "spot",
         {"tag": "BSC"}, True),
    ],
)
def test_rows_reach_the_documented_endpoints(exchange, kind, name, params, method, path, tag, expected, keyed):
    exchange.accept_paths = {path}
    try:
        client = make_client(exchange)
        call = client.public_request_json if kind == "public" else client.private_request_json
        status, _, data = call(name, params)
    finally:
        exchange.accept_paths = set()
    assert status == 200 and data == {"accepted": True}
    (request,) = [r for r in exchange.http_requests if not r["path"].endswith("/time")]
    assert (request["method"], request["path"], request["tag"]) == (method, path, tag)
    assert {k: v for k, v in request["params"].items() if k not in ("timestamp", "recvWindow")} == expected
    assert request["headers"].get("x-mbx-apikey") == (KEY if keyed else None)
    assert request["signature_ok"] == (kind == "private")
