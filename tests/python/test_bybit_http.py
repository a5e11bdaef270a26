import asyncio
import hashlib
import hmac
import inspect
import json
import threading
import time

import pytest

from checks import cancel_and_wait, expect_error, expect_refusals
from vorn._native import BybitHttpClient, ProductTable

KEY, SECRET = "sim-key", "sim-secret"
ORDER = [("product_symbol", "BTC-USDT-SWAP"), ("side", "buy"), ("orderType", "Limit"), ("qty", "0.010"),
         ("price", "25000"), ("orderLinkId", "o-1")]


def signed_client(sim, **kw):
    kw.setdefault("sync_server_time", False)
    return BybitHttpClient(KEY, SECRET, timeout=2.0, base_url=sim.rest_url, **kw)


def test_signatures_and_docstrings():
    assert str(inspect.signature(BybitHttpClient)) == (
        "(api_key=None, api_secret=None, recv_window=5000, sync_server_time=True, timeout=10.0, base_url=None)")
    for name in ("request_raw_json", "request_raw_json_async"):
        assert getattr(BybitHttpClient, name).__text_signature__ == (
            "($self, method, path, params=None, body=None, signed=True)")
    for name in ("public_request_json", "public_request_json_async", "private_request_json", "private_request_json_async"):
        assert getattr(BybitHttpClient, name).__text_signature__ == "($self, method_name, params=None)"
    assert BybitHttpClient.set_product_table.__text_signature__ == "($self, table)"
    assert BybitHttpClient.__doc__ == ""  # the text signature is all the docstring holds


@pytest.mark.parametrize(
    "kwargs, exc, text",
    [
        ({"recv_window": None}, TypeError, None),
        ({"recv_window": -1}, OverflowError, None),
        ({"recv_window": 2**64}, OverflowError, None),
        ({"sync_server_time": None}, TypeError, None),
        ({"sync_server_time": 1}, TypeError, None),
        ({"timeout": None}, TypeError, None),
        ({"timeout": 0}, ValueError, "HTTP timeout must be a positive finite number."),
        ({"timeout": -1}, ValueError, "HTTP timeout must be a positive finite number."),
        ({"timeout": float("nan")}, ValueError, "HTTP timeout must be a positive finite number."),
        ({"timeout": float("inf")}, ValueError, "HTTP timeout must be a positive finite number."),
        ({"api_key": 5}, TypeError, None),
    ],
)
def test_constructor_errors(kwargs, exc, text):
    expect_error(lambda: BybitHttpClient(**kwargs), exc, text)


def test_receive_window_zero_is_kept_and_signed(bybit_sim):
    client = signed_client(bybit_sim, recv_window=0)
    client.private_request_json("get_account_info")
    (req,) = bybit_sim.api_requests
    assert req["headers"]["x-bapi-recv-window"] == "0" and req["signature_ok"]


def test_signed_order_sync_and_async_give_the_result_tuple(bybit_sim):
    client = signed_client(bybit_sim)
    status, headers, data = client.private_request_json("place_order", ORDER)
    assert status == 200 and headers["content-type"] == "application/json"
    assert data["retCode"] == 0 and data["result"]["orderLinkId"] == "o-1"

    async def run():
        return await client.private_request_json_async("place_order", ORDER)

    assert asyncio.run(run())[2]["result"] == data["result"]
    first, second = bybit_sim.api_requests
    assert first["signature_ok"] and second["signature_ok"]
    assert first["method"] == "POST" and first["path"] == "/v5/order/create" and first["query"] == ""
    assert json.loads(first["body"]) == {"category": "linear", "symbol": "BTCUSDT", "side": "Buy", "orderType": "Limit",
                                         "qty": "0.010", "price": "25000", "orderLinkId": "o-1"}
    assert first["body"] == ('{"category":"linear","symbol":"BTCUSDT","side":"Buy","orderType":"Limit",'
                             '"qty":"0.010","price":"25000","orderLinkId":"o-1"}')
    assert first["headers"]["content-type"] == "application/json"


def test_signed_get_sorts_and_encodes_the_query(bybit_sim):
    client = signed_client(bybit_sim)
    client.private_request_json("get_open_orders", [("product_symbol", "BTC-USDT-SPOT"), ("orderLinkId", "a b/+")])
    (req,) = bybit_sim.api_requests
    assert req["method"] == "GET" and req["path"] == "/v5/order/realtime"
    assert req["query"] == "category=spot&limit=20&orderLinkId=a+b%2F%2B&symbol=BTCUSDT"
    assert req["signature_ok"]
    expected = hmac.new(SECRET.encode(), (req["headers"]["x-bapi-timestamp"] + KEY + "5000" + req["query"]).encode(),
                        hashlib.sha256).hexdigest()
    assert req["headers"]["x-bapi-sign"] == expected


def test_public_requests_carry_no_key(bybit_sim):
    client = BybitHttpClient(timeout=2.0, base_url=bybit_sim.rest_url)
    status, _, data = client.public_request_json("get_tickers", [("category", "spot"), ("product_symbol", "ETHUSDT")])
    assert status == 200 and data["retMsg"] == "OK"
    (req,) = bybit_sim.api_requests
    assert req["query"] == "category=spot&symbol=ETHUSDT"
    assert not any(k.startswith("x-bapi-") for k in req["headers"])
    assert bybit_sim.time_requests == 0


def test_ret_code_inside_200_raises_with_the_exchanges_code(bybit_sim):
    client = signed_client(bybit_sim)
    bad = [p if p[0] != "qty" else ("qty", "999") for p in ORDER]
    with pytest.raises(RuntimeError) as info:
        client.private_request_json("place_order", bad)
    assert str(info.value) == "HTTP request failed with status 200: Bybit API Error: [110007] ab not enough for new order"

    async def run():
        await client.private_request_json_async("place_order", bad)

    with pytest.raises(RuntimeError, match=r"\[110007\]"):
        asyncio.run(run())


def test_refusals_raise_value_error_and_send_nothing(bybit_sim):
    client = signed_client(bybit_sim)
    cases = [
        ("public", "get_ticker", [], "unsupported Bybit public method: get_ticker"),
        ("private", "place_orders", [], "unsupported Bybit private method: place_orders"),
        ("private", "place_order", ORDER[1:], "missing required parameter: product_symbol"),
        ("private", "get_delivery_records", [("category", "linear"), ("limit", "-1")],
         "Bybit: integer parameters must be nonnegative"),
        ("private", "get_rpi_orderbook", [("symbol", "BTCUSDT")], "unsupported Bybit private method: get_rpi_orderbook"),
        ("private", "delete_api_key", [], "delete_api_key: confirm=true is required"),
        ("public", "get_rpi_orderbook", [("symbol", "BTCUSDT"), ("limit", "-1")],
         "Bybit: integer parameters must be nonnegative"),
    ]
    expect_refusals(client, cases)
    anonymous = BybitHttpClient(timeout=2.0, base_url=bybit_sim.rest_url)
    with pytest.raises(ValueError, match="^Signed request requires API Key and Secret.$"):
        anonymous.private_request_json("get_account_info")
    with pytest.raises(ValueError, match="^Signed request requires API Key and Secret.$"):
        anonymous.request_raw_json("GET", "/v5/account/info")
    assert bybit_sim.api_requests == []


def test_raw_requests_return_every_answer(bybit_sim):
    client = signed_client(bybit_sim)
    status, headers, data = client.request_raw_json("get", "/status/404", signed=False)
    assert (status, data) == (404, {"retCode": 10001, "retMsg": "status 404"})
    assert client.request_raw_json("GET", "/empty", signed=False)[2] is None
    with pytest.raises(RuntimeError):
        client.request_raw_json("GET", "/html", signed=False)
    status, _, data = client.request_raw_json("delete", "/v5/x", [("a", "1")], b'{"k":1}')
    assert status == 200 and data["retCode"] == 0
    with pytest.raises(ValueError, match="^unsupported HTTP method: FETCH$"):
        client.request_raw_json("FETCH", "/x")
    with pytest.raises(ValueError, match="^unsupported HTTP method: FETCH$"):
        client.request_raw_json_async("FETCH", "/x")
    req = bybit_sim.api_requests[-1]
    assert req["method"] == "DELETE" and req["query"] == "" and req["body"] == '{"k":1}' and req["signature_ok"]
    # A bytes body and the list of the same integers send the same bytes.
    client.request_raw_json("POST", "/v5/y", body=list(b'{"k":1}'))
    assert bybit_sim.api_requests[-1]["body"] == '{"k":1}'


@pytest.mark.parametrize("params, body", [("a=1", None), (None, "text"), ([["a", "1"]], None)])
def test_argument_types(bybit_sim, params, body):
    client = signed_client(bybit_sim)
    with pytest.raises(TypeError):
        client.request_raw_json("GET", "/x", params, body)


def test_server_time_is_learned_once_per_client(bybit_sim):
    skew_ms = 3_600_000
    bybit_sim.time_answer = (200, json.dumps({"retCode": 0, "time": int(time.time() * 1000) + skew_ms}))
    client = BybitHttpClient(KEY, SECRET, timeout=2.0, base_url=bybit_sim.rest_url)
    client.public_request_json("get_tickers", [("category", "spot")])
    client.request_raw_json("GET", "/v5/market/tickers", signed=False)
    assert bybit_sim.time_requests == 0  # unsigned calls never ask

    threads = [threading.Thread(target=client.private_request_json, args=("get_account_info",)) for _ in range(6)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert bybit_sim.time_requests == 1
    for req in bybit_sim.api_requests[2:]:
        assert abs(int(req["headers"]["x-bapi-timestamp"]) - (time.time() * 1000 + skew_ms)) < 5000


def test_a_failed_first_sync_is_tried_again(bybit_sim):
    bybit_sim.time_answer = (503, "<html>busy</html>")
    client = BybitHttpClient(KEY, SECRET, timeout=2.0, base_url=bybit_sim.rest_url)
    client.private_request_json("get_account_info")
    assert bybit_sim.time_requests == 1
    bybit_sim.time_answer = (200, json.dumps({"retCode": 0, "time": int(time.time() * 1000) - 7_200_000}))
    client.private_request_json("get_account_info")
    client.private_request_json("get_account_info")
    assert bybit_sim.time_requests == 2
    assert abs(int(bybit_sim.api_requests[-1]["headers"]["x-bapi-timestamp"]) - (time.time() * 1000 - 7_200_000)) < 5000


def test_no_server_time_when_synchronisation_is_off(bybit_sim):
    signed_client(bybit_sim).private_request_json("get_account_info")
    assert bybit_sim.time_requests == 0


def test_product_table_is_copied(bybit_sim):
    client = signed_client(bybit_sim)
    table = ProductTable([{"exchange": "bybit", "exchange_symbol": "PEPEUSDT", "product_symbol": "1000PEPE-USDT-SPOT",
                           "product_type": "spot", "exchange_type": "spot", "price_precision": "", "size_precision": "",
                           "min_size": "", "base_currency": "", "quote_currency": "", "min_notional": "",
                           "size_per_contract": ""}])
    client.set_product_table(table)
    client.public_request_json("get_tickers", [("product_symbol", "1000PEPE-USDT-SPOT")])
    assert bybit_sim.api_requests[-1]["query"] == "category=spot&symbol=PEPEUSDT"
    with pytest.raises(TypeError):
        client.set_product_table("table")


def test_set_product_table_while_a_synchronous_call_runs(bybit_sim):
    client = signed_client(bybit_sim)
    bybit_sim.stall_seconds = 1.0
    t = threading.Thread(target=client.request_raw_json, args=("GET", "/stall"), kwargs={"signed": False})
    t.start()
    time.sleep(0.3)
    with pytest.raises(RuntimeError, match="^Already borrowed$"):
        client.set_product_table(ProductTable([]))
    t.join()
    client.set_product_table(ProductTable([]))


def test_cancelled_awaitable_raises_nothing_further(bybit_sim):
    client = signed_client(bybit_sim)
    bybit_sim.stall_seconds = 1.0

    async def run():
        task = asyncio.ensure_future(client.request_raw_json_async("GET", "/stall", signed=False))
        await asyncio.sleep(0.1)
        await cancel_and_wait(task)
        return await client.public_request_json_async("get_tickers", [("category", "linear")])

    assert asyncio.run(run())[0] == 200


def test_transport_failure_is_a_runtime_error():
    client = BybitHttpClient(timeout=0.5, base_url="http://127.0.0.1:9")
    with pytest.raises(RuntimeError, match="^request transport failed: "):
        client.public_request_json("get_tickers", [("category", "spot")])
