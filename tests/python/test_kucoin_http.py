import asyncio
import inspect
import json
import re
import threading

import pytest

from checks import expect_error
from sim.kucoin_server import KEY, PASSPHRASE, SECRET, sign
from vorn._native import KucoinHttpClient, ProductTable

ORDER = [("product_symbol", "BTC-USDT-SPOT"), ("side", "buy"), ("type", "limit"), ("price", "0.50"), ("size", "2"),
         ("clientOid", "c-1")]


def signed_client(sim, **kw):
    return KucoinHttpClient(KEY, SECRET, PASSPHRASE, timeout=kw.pop("timeout", 2.0), spot_base_url=sim.rest_url,
                            futures_base_url=sim.futures_url, **kw)


def test_signatures():
    assert str(inspect.signature(KucoinHttpClient)) == (
        "(api_key=None, api_secret=None, passphrase=None, timeout=10.0, spot_base_url=None, futures_base_url=None)")
    sigs = {name: getattr(KucoinHttpClient, name).__text_signature__ for name in (
        "set_product_table", "configure_broker", "request_raw_json", "request_raw_json_async", "public_request_json",
        "private_request_json_async")}
    assert sigs == {
        "set_product_table": "($self, table)",
        "configure_broker": "($self, base_url, partner=None, key=None, name=None)",
        "request_raw_json": "($self, method, market, path, params=None, body=None, signed=True)",
        "request_raw_json_async": "($self, method, market, path, params=None, body=None, signed=True)",
        "public_request_json": "($self, method_name, params=None)",
        "private_request_json_async": "($self, method_name, params=None)",
    }


@pytest.mark.parametrize(
    "kwargs, exc, text",
    [
        ({"timeout": 0}, ValueError, "HTTP timeout must be a positive finite number."),
        ({"timeout": -1}, ValueError, "HTTP timeout must be a positive finite number."),
        ({"timeout": float("inf")}, ValueError, "HTTP timeout must be a positive finite number."),
        ({"timeout": None}, TypeError, None),
        ({"api_key": 5}, TypeError, None),
        ({"spot_base_url": b"x"}, TypeError, None),
    ],
)
def test_constructor_errors(kwargs, exc, text):
    expect_error(lambda: KucoinHttpClient(**kwargs), exc, text)


def test_signed_order_sync_and_async_give_the_whole_envelope(kc_sim):
    client = signed_client(kc_sim)
    status, headers, data = client.private_request_json("place_spot_order", ORDER)
    assert status == 200 and headers["content-type"] == "application/json"
    assert data == {"code": "200000", "data": {"orderId": "670fd33bf9406e0007ab3945", "clientOid": "c-1"}}

    async def run():
        return await client.private_request_json_async("place_spot_order", ORDER)

    assert asyncio.run(run())[2] == data
    first, second = kc_sim.requests
    assert first["signature_ok"] and second["signature_ok"]
    assert first["method"] == "POST" and first["target"] == "/api/v1/hf/orders"
    assert first["body"] == ('{"size":"2","price":"0.50","clientOid":"c-1","symbol":"BTC-USDT","side":"buy",'
                             '"type":"limit"}')
    headers = first["headers"]
    assert headers["kc-api-key"] == KEY and headers["kc-api-key-version"] == "2"
    assert headers["kc-api-passphrase"] == sign(SECRET, PASSPHRASE)
    assert headers["kc-api-timestamp"].isdigit()


def test_signed_get_with_a_query_that_needs_encoding(kc_sim):
    client = signed_client(kc_sim)
    client.private_request_json("get_spot_hf_account_ledgers", [("currency", "BTC,USDT"), ("bizType", "TRANSFER")])
    client.request_raw_json("get", "SPOT", "/api/v1/x", [("note", "a b:c/é"), ("n", "1")])
    ledgers, raw = kc_sim.requests
    assert ledgers["target"] == "/api/v1/hf/accounts/ledgers?currency=BTC%2CUSDT&bizType=TRANSFER"
    assert raw["target"] == "/api/v1/x?note=a+b%3Ac%2F%C3%A9&n=1"
    assert ledgers["signature_ok"] and raw["signature_ok"]


def test_public_operations_are_unsigned_and_go_to_their_market(kc_sim):
    client = KucoinHttpClient(timeout=2.0, spot_base_url=kc_sim.rest_url, futures_base_url=kc_sim.futures_url)
    client.public_request_json("get_futures_kline", [("product_symbol", "BTC-USDT-PERP"), ("timeframe", "1h")])
    client.public_request_json("get_spot_server_time")
    futures, spot = kc_sim.requests
    assert futures["market"] == "futures" and futures["target"] == "/futures/api/v1/kline/query?symbol=XBTUSDTM&granularity=60"
    assert spot["target"] == "/api/v1/timestamp" and not spot["signed"]
    with pytest.raises(ValueError, match=r"^Signed request requires API Key, Secret, and Passphrase\.$"):
        client.private_request_json("get_account_balance")
    with pytest.raises(ValueError, match=r"^Signed request requires API Key, Secret, and Passphrase\.$"):
        client.request_raw_json("GET", "spot", "/api/v1/accounts")


def test_errors_of_the_exchange_and_of_the_request(kc_sim):
    client = signed_client(kc_sim)
    with pytest.raises(RuntimeError) as info:
        client.private_request_json("place_spot_order", [p if p[0] != "size" else ("size", "999") for p in ORDER])
    assert str(info.value) == "HTTP request failed with status 200: KUCOIN API Error: [200004] Balance insufficient!"
    bad = KucoinHttpClient(KEY, "wrong-secret", PASSPHRASE, timeout=2.0, spot_base_url=kc_sim.rest_url)
    with pytest.raises(RuntimeError) as info:
        bad.private_request_json("get_account_balance")
    assert str(info.value) == "HTTP request failed with status 401: KUCOIN API Error: [400005] Invalid KC-API-SIGN"
    with pytest.raises(RuntimeError):
        client.request_raw_json("GET", "spot", "/html", signed=False)
    refused = [
        (lambda: client.private_request_json("get_spot_foo"), "unsupported KuCoin private method: get_spot_foo"),
        (lambda: client.public_request_json("get_spot_foo"), "unsupported KuCoin public method: get_spot_foo"),
        (lambda: client.private_request_json("place_spot_order", ORDER + [("bogus", "1")]),
         "unsupported KuCoin parameter: bogus"),
        (lambda: client.request_raw_json("patch", "spot", "/x"), "unsupported KuCoin HTTP method: PATCH"),
        (lambda: client.request_raw_json("PUT", "spot", "/x", [("a", "1")]),
         "KuCoin PUT requests take no query parameters; send them in the body"),
        (lambda: client.request_raw_json("GET", "spot", "/x", None, b'{"a":1}'),
         "KuCoin GET requests take no body; send their parameters as query parameters"),
        (lambda: client.request_raw_json("GET", "margin", "/x"), "unsupported KuCoin market: margin"),
        (lambda: client.request_raw_json("GET", " spot", "/x"), "unsupported KuCoin market:  spot"),
        (lambda: client.request_raw_json("TRACE", "spot", "/x"), "unsupported HTTP method: TRACE"),
    ]
    for call, text in refused:
        with pytest.raises(ValueError) as info:
            call()
        assert str(info.value) == text
    assert len(kc_sim.requests) == 3


def test_raw_path_returns_every_answer(kc_sim):
    client = signed_client(kc_sim)
    status, _, data = client.request_raw_json("GET", "wallet", "/status/404", signed=False)
    assert (status, data) == (404, {"status": 404})
    assert client.request_raw_json("GET", "contract", "/api/v1/empty", signed=False)[2] is None
    status, _, data = client.request_raw_json("DELETE", "swap", "/api/v1/orders/x", body=b'{"a":1}')
    assert status == 200 and kc_sim.requests[-1]["body"] == '{"a":1}' and kc_sim.requests[-1]["signature_ok"]
    with pytest.raises(TypeError):
        client.request_raw_json("POST", "spot", "/x", body="text")
    with pytest.raises(TypeError):
        client.request_raw_json("GET", "spot", "/x", params="a=1")


async def test_async_argument_errors_raise_at_the_call(kc_sim):
    client = signed_client(kc_sim)
    with pytest.raises(ValueError, match="^unsupported KuCoin market: margin$"):
        client.request_raw_json_async("GET", "margin", "/x")
    status, _, data = await client.request_raw_json_async("get", "wallet", "/api/v1/timestamp", signed=False)
    assert (status, data) == (200, {"code": "200000", "data": 1729100692873})
    with pytest.raises(RuntimeError, match="KUCOIN API Error: \\[200004\\]"):
        await client.private_request_json_async("place_spot_order", [p if p[0] != "size" else ("size", "999") for p in ORDER])


def test_broker_mode_signs_the_partner_headers(kc_sim):
    client = signed_client(kc_sim)
    with pytest.raises(ValueError, match="^broker base URL must not be empty$"):
        client.configure_broker("  ", "p", "k", "n")
    with pytest.raises(ValueError, match="^broker partner, key and name must be provided together$"):
        client.configure_broker(kc_sim.broker_url, "p")
    partner, key, name = kc_sim.broker
    client.configure_broker(kc_sim.broker_url, partner, key, name)
    client.private_request_json("get_v1_broker_nd_info", [("begin", "20240101"), ("end", "20240102"), ("tradeType", "1")])
    client.private_request_json("get_account_balance")
    broker, spot = kc_sim.requests
    assert broker["market"] == "broker" and broker["signature_ok"] and spot["signature_ok"]
    assert spot["headers"]["kc-api-partner"] == partner and spot["headers"]["kc-broker-name"] == name
    client.configure_broker(kc_sim.broker_url)
    client.private_request_json("get_account_balance")
    assert "kc-api-partner" not in kc_sim.requests[-1]["headers"]


def test_product_table_maps_symbols(kc_sim):
    client = signed_client(kc_sim)
    table = ProductTable([{"exchange": "kucoin", "exchange_symbol": "PEPEUSDTM", "product_symbol": "PEPE-USDT-PERP",
                           "product_type": "perp", "exchange_type": "futures"}])
    client.set_product_table(table)
    client.private_request_json("get_futures_position", [("product_symbol", "PEPE-USDT-PERP")])
    assert kc_sim.requests[-1]["target"] == "/futures/api/v2/position?symbol=PEPEUSDTM"
    with pytest.raises(ValueError, match="^Not exist exchange_symbol for product_symbol: BTC-USDT-PERP, exchange: kucoin"):
        client.private_request_json("get_futures_position", [("product_symbol", "BTC-USDT-PERP")])
    with pytest.raises(TypeError):
        client.set_product_table("table")


def test_transport_failures_and_stalls(kc_sim):
    client = signed_client(kc_sim, timeout=0.5)
    kc_sim.stall_seconds = 2
    with pytest.raises(RuntimeError, match="^request transport failed: "):
        client.request_raw_json("GET", "spot", "/stall", signed=False)
    with pytest.raises(RuntimeError, match="^request transport failed: "):
        client.request_raw_json("GET", "spot", "/drop", signed=False)


def test_configure_broker_while_a_synchronous_call_runs(kc_sim):
    client = signed_client(kc_sim, timeout=3.0)
    kc_sim.stall_seconds = 1.0
    started = threading.Event()

    def slow():
        started.set()
        client.request_raw_json("GET", "spot", "/stall", signed=False)

    t = threading.Thread(target=slow)
    t.start()
    started.wait()
    import time
    time.sleep(0.2)
    with pytest.raises(RuntimeError, match="^Already borrowed$"):
        client.configure_broker(kc_sim.broker_url)
    t.join()
    client.configure_broker(kc_sim.broker_url)


SPOT_LIMIT = [("symbol", "BTC-USDT"), ("side", "buy"), ("size", "1")]
UTA_LIMIT = [("tradeType", "SPOT"), ("symbol", "BTC-USDT"), ("side", "BUY"), ("orderType", "LIMIT"), ("size", "1"),
             ("sizeUnit", "BASECCY")]
WITHDRAWAL = [("currency", "USDT"), ("toAddress", "a"), ("withdrawType", "ADDRESS")]
UTA_TRANSFER = [("clientOid", "t1"), ("transferType", "INTERNAL"), ("currency", "USDT"), ("fromAccountType", "SPOT"),
                ("fromAccountTag", "DEFAULT"), ("toAccountType", "FUTURES"), ("toAccountTag", "DEFAULT")]
COPY_MAX_OPEN = [("symbol", "XBTUSDTM"), ("leverage", "5")]


# Each operation's own rules decide what its amounts and prices may be: the
# input contracts in front of it neither refuse what the operation accepts nor
# answer in its place. The outcome is either the request as KuCoin receives it
# ("METHOD target [body]", a generated clientOid shown as <oid>) or the
# operation's own error, with nothing sent.
@pytest.mark.parametrize(
    "name, params, outcome",
    [
        ("redeem_earn", [("orderId", "1"), ("amount", "0")], "KuCoin parameter amount must be a positive finite number"),
        ("redeem_earn", [("orderId", "1"), ("amount", "1e2")], "DELETE /api/v1/earn/orders?orderId=1&amount=1e2"),
        ("create_withdrawal", WITHDRAWAL + [("amount", "1e3")], "KuCoin: amount must be a positive plain decimal string"),
        ("create_withdrawal", WITHDRAWAL + [("amount", "0")], "KuCoin: amount must be a positive plain decimal string"),
        ("place_spot_limit_order", SPOT_LIMIT + [("price", "-1")], "KuCoin parameter price must be a positive finite number"),
        ("place_spot_limit_order", SPOT_LIMIT + [("price", "1e2")],
         'POST /api/v1/hf/orders {"size":"1","price":"1e2","symbol":"BTC-USDT","side":"buy","type":"limit"}'),
        ("place_futures_order", [("symbol", "XBTUSDTM"), ("side", "buy"), ("price", "0"), ("size", "1")],
         "KuCoin parameter price must be a positive finite number"),
        ("place_spot_batch_orders", [("orders", '[{"symbol":"BTC-USDT","side":"buy","type":"market","funds":0}]')],
         "KuCoin parameter funds must be a positive finite number"),
        ("place_futures_batch_orders", [("orders", '[{"symbol":"XBTUSDTM","side":"buy","price":0,"size":1}]')],
         "KuCoin parameter price must be a positive finite number"),
        ("add_futures_isolated_margin", [("symbol", "XBTUSDTM"), ("margin", ".5"), ("bizNo", "b1")], "expected JSON number"),
        ("place_uta_order", UTA_LIMIT + [("price", "+5")],
         'POST /api/ua/v2/unified/order/place {"tradeType":"SPOT","side":"BUY","orderType":"LIMIT","size":"1",'
         '"sizeUnit":"BASECCY","price":"+5","symbol":"BTC-USDT","clientOid":"<oid>"}'),
        ("modify_uta_position_margin", [("symbol", "XBTUSDTM"), ("type", "DEPOSIT"), ("amount", "1e2")],
         'POST /api/ua/v2/unified/position/modify-margin {"type":"DEPOSIT","symbol":"XBTUSDTM","tradeType":"FUTURES",'
         '"amount":1e2}'),
        ("transfer_uta_accounts", UTA_TRANSFER + [("amount", "0")], "KuCoin parameter amount must be a positive finite number"),
        ("get_convert_quote", [("fromCurrency", "BTC"), ("toCurrency", "USDT"), ("fromCurrencySize", "0")],
         "fromCurrencySize: requires a positive plain decimal string"),
        ("get_v1_copy_trade_futures_get_max_open_size", COPY_MAX_OPEN + [("price", "0")],
         "GET /futures/api/v1/copy-trade/futures/get-max-open-size?symbol=XBTUSDTM&price=0&leverage=5"),
        ("create_deposit_address_v3", [("currency", "USDT"), ("chain", "trx"), ("amount", " ")],
         "KuCoin: amount must not be empty"),
        # No rule of the operation reads these values: the contract is their only check.
        ("create_deposit_address_v3", [("currency", "USDT"), ("chain", "trx"), ("amount", "0")],
         "amount must be a positive plain decimal string"),
        ("get_futures_cross_margin_risk_limit", [("symbol", "XBTUSDTM"), ("totalMargin", "abc")],
         "totalMargin requires a plain decimal string"),
    ],
)
def test_amounts_get_the_operations_own_outcome(kc_sim, name, params, outcome):
    try:
        signed_client(kc_sim).private_request_json(name, params)
    except ValueError as error:
        assert str(error) == outcome
        assert kc_sim.requests == []
        return
    (req,) = kc_sim.requests
    assert req["signature_ok"]
    seen = req["method"] + " " + req["target"] + (" " + req["body"] if req["body"] else "")
    assert re.sub(r'"vorn-\d+-\d+"', '"<oid>"', seen) == outcome
