import asyncio
import inspect
import json
import threading

import pytest

from checks import expect_error
from sim.kraken_server import FUTURES_KEY, FUTURES_SECRET, SPOT_KEY, SPOT_SECRET
from vorn._native import KrakenHttpClient, ProductTable


def client(sim, spot=True, futures=True, **kw):
    return KrakenHttpClient(SPOT_KEY if spot else None, SPOT_SECRET if spot else None,
                            FUTURES_KEY if futures else None, FUTURES_SECRET if futures else None,
                            timeout=kw.pop("timeout", 2.0), spot_base_url=sim.rest_url, futures_base_url=sim.rest_url,
                            **kw)


def test_signatures_and_docstrings():
    assert str(inspect.signature(KrakenHttpClient)) == (
        "(spot_api_key=None, spot_api_secret=None, futures_api_key=None, futures_api_secret=None, timeout=10.0, "
        "spot_base_url=None, futures_base_url=None)")
    for name in ("request_raw_json", "request_raw_json_async"):
        assert getattr(KrakenHttpClient, name).__text_signature__ == (
            "($self, method, auth, path, params=None, json_body=None, signed=False)")
    for name in ("public_request_json", "private_request_json_async"):
        assert getattr(KrakenHttpClient, name).__text_signature__ == "($self, method_name, params=None)"
    assert KrakenHttpClient.retrieve_spot_export_async.__text_signature__ == "($self, id)"
    assert KrakenHttpClient.__doc__ == ""


@pytest.mark.parametrize("kwargs, exc, text", [
    ({"timeout": 0}, ValueError, "HTTP timeout must be a positive finite number."),
    ({"timeout": -1.0}, ValueError, "HTTP timeout must be a positive finite number."),
    ({"timeout": float("nan")}, ValueError, "HTTP timeout must be a positive finite number."),
    ({"spot_api_key": 5}, TypeError, None),
    ({"futures_base_url": b"x"}, TypeError, None),
])
def test_constructor_errors(kwargs, exc, text):
    expect_error(lambda: KrakenHttpClient(**kwargs), exc, text)


def test_signed_spot_post_and_futures_get_on_the_wire(kraken_sim):
    c = client(kraken_sim)
    status, headers, data = c.private_request_json("place_spot_limit_buy_order", [
        ("product_symbol", "BTC-USD-SPOT"), ("volume", "1.25"), ("price", "37500"), ("cl_ord_id", "a b/c")])
    assert status == 200 and data["result"]["txid"] == ["OUF4EM-FRGI2-MQMWZD"]
    assert headers["content-type"] == "application/json"
    c.private_request_json("get_futures_execution_events", [("product_symbol", "ETH-USD-SWAP"), ("since", "1")])
    spot, futures = kraken_sim.requests
    assert (spot["method"], spot["path"], spot["query"]) == ("POST", "/0/private/AddOrder", "")
    assert spot["signature_ok"] is True
    assert spot["headers"]["api-key"] == SPOT_KEY
    assert spot["headers"]["content-type"] == "application/x-www-form-urlencoded"
    assert spot["body"].startswith(f"nonce={spot['nonce']}&pair=XBTUSD&type=buy&ordertype=limit&volume=1.25")
    assert spot["body"].endswith("&cl_ord_id=a%20b%2Fc")
    assert spot["params"] == [("pair", "XBTUSD"), ("type", "buy"), ("ordertype", "limit"), ("volume", "1.25"),
                              ("price", "37500"), ("cl_ord_id", "a b/c")]
    assert (futures["method"], futures["path"]) == ("GET", "/api/history/v3/executions")
    assert futures["query"] == "since=1&tradeable=PF_ETHUSD"
    assert futures["signature_ok"] is True
    assert futures["headers"]["apikey"] == FUTURES_KEY and futures["body"] == ""
    # Nanosecond nonces, one process-wide sequence for both services.
    assert 10**18 < spot["nonce"] < futures["nonce"]


def test_futures_post_and_header_signed_funding_request(kraken_sim):
    c = client(kraken_sim)
    c.private_request_json("place_futures_order", [("product_symbol", "BTC-USD-SWAP"), ("side", "sell"),
                                                   ("orderType", "lmt"), ("size", "1"), ("limitPrice", "60000.5"),
                                                   ("cliOrdId", "x y")])
    c.private_request_json("get_funding_methods", [("direction", "withdraw"), ("otp", "654321"),
                                                   ("asset", '{"class":"currency","name":"BTC"}')])
    order, funding = kraken_sim.requests
    assert order["path"] == "/derivatives/api/v3/sendorder" and order["signature_ok"] is True
    assert order["body"] == "symbol=PF_XBTUSD&side=sell&orderType=lmt&size=1&limitPrice=60000.5&cliOrdId=x%20y"
    assert funding["target"] == "/funding/v1/methods/withdraw?asset%5Bclass%5D=currency&asset%5Bname%5D=BTC"
    assert funding["signature_ok"] is True
    assert funding["headers"]["api-otp"] == "654321" and "api-nonce" in funding["headers"]


def test_error_shapes_inside_http_200(kraken_sim):
    c = client(kraken_sim)
    cases = [
        ("place_spot_market_order", [("product_symbol", "XBTUSD"), ("side", "buy"), ("volume", "999")],
         "HTTP request failed with status 200: EOrder:Insufficient funds"),
        ("place_futures_market_order", [("product_symbol", "PF_XBTUSD"), ("side", "buy"), ("size", "999")],
         "HTTP request failed with status 200: insufficientAvailableFunds"),
    ]
    for name, params, text in cases:
        with pytest.raises(RuntimeError) as info:
            c.private_request_json(name, params)
        assert str(info.value) == text
        assert not hasattr(info.value, "status_code")
    # A wrong secret: the host answers with its error shape in a 200.
    bad = KrakenHttpClient(SPOT_KEY, FUTURES_SECRET, spot_base_url=kraken_sim.rest_url)
    with pytest.raises(RuntimeError, match="^HTTP request failed with status 200: EAPI:Invalid signature$"):
        bad.private_request_json("get_spot_account_balance")
    # The raw form returns any status as it came.
    status, _, data = c.request_raw_json("GET", "spot", "/status/503")
    assert status == 503 and data == {"error": ["EGeneral:status 503"]}


def test_raw_requests(kraken_sim):
    c = client(kraken_sim)
    status, headers, data = c.request_raw_json("get", "SPOT", "/0/public/Time")
    assert status == 200 and "unixtime" in data["result"]
    assert kraken_sim.requests[-1]["signature_ok"] is None
    assert c.request_raw_json("GET", "spot", "/x/empty")[2] is None
    with pytest.raises(RuntimeError):
        c.request_raw_json("GET", "spot", "/html")
    c.request_raw_json("post", "futures", "/derivatives/api/v3/cancelallorders", [("symbol", "PF_XBTUSD")], signed=True)
    assert kraken_sim.requests[-1]["signature_ok"] is True
    c.request_raw_json("POST", "wallet", "/0/private/AddOrderBatch", json_body='{"pair":"XBTUSD"}', signed=True)
    sent = kraken_sim.requests[-1]
    assert sent["signature_ok"] is True and sent["body"].startswith('{"pair":"XBTUSD","nonce":')
    with pytest.raises(ValueError, match="^unsupported Kraken auth type: margin$"):
        c.request_raw_json("GET", "margin", "/0/public/Time")
    with pytest.raises(ValueError, match="^unsupported HTTP method: FETCH$"):
        c.request_raw_json("FETCH", "spot", "/0/public/Time")
    with pytest.raises(ValueError, match="^unsupported Kraken HTTP method: PATCH$"):
        c.request_raw_json("PATCH", "spot", "/0/public/Time")
    with pytest.raises(ValueError, match="^Signed Kraken spot requests must use POST.$"):
        c.request_raw_json("GET", "spot", "/0/private/Balance", signed=True)


async def test_async_forms_and_concurrent_nonces(kraken_sim):
    c = client(kraken_sim)
    results = await asyncio.gather(*[c.private_request_json_async("get_spot_account_balance") for _ in range(20)],
                                   c.public_request_json_async("get_server_time"),
                                   c.request_raw_json_async("GET", "futures", "/derivatives/api/v3/tickers"))
    assert all(r[0] == 200 for r in results)
    signed = [r for r in kraken_sim.requests if r["signature_ok"] is not None]
    assert len(signed) == 20 and all(r["signature_ok"] for r in signed)
    assert len({r["nonce"] for r in signed}) == 20
    with pytest.raises(ValueError, match="^unsupported Kraken private method: nope$"):
        await c.private_request_json_async("nope")
    # Argument errors raise at the call, before any awaitable exists.
    with pytest.raises(ValueError, match="^unsupported Kraken auth type: x$"):
        c.request_raw_json_async("GET", "x", "/")
    with pytest.raises(TypeError):
        c.public_request_json_async("get_server_time", "pair=XBTUSD")


def test_threads_share_one_strictly_increasing_nonce(kraken_sim):
    clients = [client(kraken_sim), client(kraken_sim)]

    def run(c):
        for _ in range(10):
            c.private_request_json("get_futures_accounts")

    threads = [threading.Thread(target=run, args=(clients[i % 2],)) for i in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    nonces = [r["nonce"] for r in kraken_sim.requests]
    assert len(nonces) == 40 and len(set(nonces)) == 40
    assert all(r["signature_ok"] for r in kraken_sim.requests)


def test_refusals_send_nothing(kraken_sim):
    c = client(kraken_sim)
    public_only = KrakenHttpClient(spot_base_url=kraken_sim.rest_url, futures_base_url=kraken_sim.rest_url)
    cases = [
        (c.private_request_json, "Get_spot_orders", [], "unsupported Kraken private method: Get_spot_orders"),
        (c.public_request_json, "check_futures_api_key", [], "unsupported Kraken public method: check_futures_api_key"),
        (c.private_request_json, "cancel_spot_order", [("txid", "A"), ("userref", "1")],
         "Specify exactly one of txid, userref, cl_ord_id."),
        (c.private_request_json, "cancel_futures_all_orders", [("symbol", "PF_XBTUSD"), ("extra", "1")],
         "unsupported Kraken parameter: extra"),
        (c.private_request_json, "cancel_spot_all_orders", [("pair", "XBTUSD")], "unsupported Kraken parameter: pair"),
        (c.private_request_json, "place_spot_order", [("volume", "-1")], "volume requires a plain decimal string"),
        (c.public_request_json, "get_spot_orderbook", [("pair", "XBTUSD"), ("count", "0")],
         "Kraken count must be between 1 and 500."),
        (c.private_request_json, "place_spot_batch_orders", [("orders", "[]"), ("product_symbol", "XBTUSD")],
         "Kraken: batch must contain 2..=15 orders"),
        (public_only.private_request_json, "get_spot_account_balance", [],
         "Signed Kraken spot requests require spot_api_key and spot_api_secret."),
        (public_only.private_request_json, "get_futures_accounts", [],
         "Signed Kraken futures requests require futures_api_key and futures_api_secret."),
    ]
    for call, name, params, text in cases:
        with pytest.raises(ValueError) as info:
            call(name, params)
        assert str(info.value) == text, name
    assert kraken_sim.requests == []
    assert public_only.public_request_json("get_server_time")[0] == 200


def test_cancel_all_keeps_the_callers_market(kraken_sim):
    c = client(kraken_sim)
    c.private_request_json("cancel_futures_all_orders", [("symbol", "PF_XBTUSD")])
    c.private_request_json("place_spot_post_only_limit_sell_order", [("product_symbol", "XBTUSD"), ("volume", "1"),
                                                                     ("price", "1"), ("oflags", "fciq")])
    cancel, order = kraken_sim.requests
    assert cancel["params"] == [("symbol", "PF_XBTUSD")]
    assert ("oflags", "fciq,post") in order["params"]


def test_product_symbols_with_and_without_a_table(kraken_sim):
    c = client(kraken_sim)
    c.public_request_json("get_spot_orderbook", [("product_symbol", "AAPLx-USD-SPOT")])
    assert kraken_sim.requests[-1]["query"] == "pair=AAPLxUSD&asset_class=tokenized_asset"
    table = ProductTable([
        {"exchange": "kraken", "exchange_symbol": "XXBTZUSD", "product_symbol": "BTC-USD-SPOT",
         "product_type": "spot", "exchange_type": "spot"},
        {"exchange": "kraken", "exchange_symbol": "PF_XBTUSD", "product_symbol": "BTC-USD-SWAP",
         "product_type": "swap", "exchange_type": "flexible_futures"},
    ])
    other = client(kraken_sim)
    c.set_product_table(table)
    c.public_request_json("get_spot_orderbook", [("product_symbol", "BTC-USD-SPOT")])
    assert kraken_sim.requests[-1]["query"] == "pair=XXBTZUSD"
    other.public_request_json("get_spot_orderbook", [("product_symbol", "BTC-USD-SPOT")])
    assert kraken_sim.requests[-1]["query"] == "pair=XBTUSD"  # the table is per object
    with pytest.raises(ValueError, match="^Not exist exchange_symbol for product_symbol: ETH-USD-SWAP, exchange: kraken"):
        c.private_request_json("cancel_futures_all_orders", [("product_symbol", "ETH-USD-SWAP")])


def test_spot_export_download(kraken_sim):
    c = client(kraken_sim)
    assert c.retrieve_spot_export("TCJA") == b"PK\x03\x04sim-zip"
    assert kraken_sim.requests[-1]["params"] == [("id", "TCJA")]
    with pytest.raises(ValueError, match="^Kraken: report id is required$"):
        c.retrieve_spot_export("  ")
    kraken_sim.export_body, kraken_sim.export_type = b'{"error":[],"result":{}}', "application/json"
    with pytest.raises(RuntimeError, match="^failed to decode response: Kraken export returned JSON instead of ZIP bytes$"):
        c.retrieve_spot_export("TCJA")
    kraken_sim.export_body = b'{"error":["EExport:Unknown id"]}'
    with pytest.raises(RuntimeError, match="^HTTP request failed with status 200: EExport:Unknown id$"):
        c.retrieve_spot_export("TCJA")
    kraken_sim.export_body, kraken_sim.export_type = b"x", "application/zip"
    with pytest.raises(RuntimeError, match="^failed to decode response: Kraken export did not return a ZIP archive$"):
        c.retrieve_spot_export("TCJA")


async def test_spot_export_download_async(kraken_sim):
    assert await client(kraken_sim).retrieve_spot_export_async("TCJA") == b"PK\x03\x04sim-zip"


def test_stalled_and_dropped_answers(kraken_sim):
    c = client(kraken_sim, timeout=0.3)
    with pytest.raises(RuntimeError, match="^request transport failed: "):
        c.request_raw_json("GET", "spot", "/stall")
    with pytest.raises(RuntimeError, match="^request transport failed: "):
        c.request_raw_json("GET", "spot", "/drop")


# Through the dispatcher, contract step included: an operation's own check of
# a field decides what it accepts and the text it refuses with.
UID = "3b8d06c0-5e92-4f86-9aef-8c1b86f3e38c"
WITHDRAWAL = {"scope": {"method_id": UID}, "address_id": "ABcdefg-hijkl-mnopqr",
              "amount": {"asset_amount": {"asset": {"class": "currency", "name": "BTC"}, "amount": "0"}}}
ICEBERG = '{"type":"buy","ordertype":"iceberg","volume":"15","price":"100","displayvol":"1e0"}'
LIMIT = '{"type":"sell","ordertype":"limit","volume":"1","price":"+5"}'
ASSIGNMENT = [("contractType", "perpetual"), ("acceptLong", "true"), ("acceptShort", "false"), ("timeFrame", "ALL"),
              ("enabled", "true")]


@pytest.mark.parametrize("name, params, method, path, check", [
    # The nine fixed-kind futures orders take any plain decimal size; only place_futures_order asks for a positive one.
    ("place_futures_limit_order", [("product_symbol", "PF_XBTUSD"), ("side", "buy"), ("size", "0"), ("price", "100")],
     "POST", "/derivatives/api/v3/sendorder", lambda r: ("size", "0") in r["params"]),
    # The funding fee amount follows its signed decimal pattern.
    ("calculate_funding_fees", [("method_id", UID), ("amount", "+1.5")], "GET", f"/funding/v1/fees/{UID}",
     lambda r: r["params"] == [("amount", "+1.5")]),
    ("create_funding_withdrawal", [("body", json.dumps(WITHDRAWAL))], "POST", "/funding/v1/withdrawals",
     lambda r: json.loads(r["body"]) == WITHDRAWAL),
    # A batch iceberg's display volume is read as a number; a limit price is any non-empty text.
    ("place_spot_batch_orders", [("product_symbol", "XBTUSD"), ("orders", f"[{ICEBERG},{LIMIT}]")], "POST",
     "/0/private/AddOrderBatch", lambda r: json.loads(r["body"])["orders"] == [json.loads(ICEBERG), json.loads(LIMIT)]),
])
def test_inputs_an_operation_accepts_are_sent(kraken_sim, name, params, method, path, check):
    client(kraken_sim).private_request_json(name, params)
    (sent,) = kraken_sim.requests
    assert sent["method"] == method and sent["path"] == path and sent["signature_ok"]
    assert check(sent)


@pytest.mark.parametrize("name, params, text", [
    ("place_futures_order", [("product_symbol", "PF_XBTUSD"), ("side", "buy"), ("size", "0"), ("orderType", "mkt")],
     "^size must be a positive plain decimal string$"),
    ("accept_rfq_offer", [("rfqUid", UID), ("bidAccepted", "")], "^Kraken: bidAccepted cannot be empty$"),
    ("place_rfq_offer", [("rfqUid", UID), ("bid", "")], "^Kraken: bid cannot be empty$"),
    ("add_assignment_program", ASSIGNMENT + [("maxSize", "-5")], "^maxSize: requires a plain decimal number$"),
    ("update_rfq_assignment_max_leverage", [("maxLeverage", "-1")],
     "^maxLeverage: requires a plain decimal number$"),
    ("create_funding_withdrawal", [("body", "{bad")], "^Kraken: invalid body JSON value$"),
    ("get_spot_deposit_addresses", [("asset", "XBT"), ("method", "Bitcoin"), ("amount", "abc")],
     "^Kraken: amount must be positive$"),
    ("get_withdrawal_information", [("asset", "XBT"), ("key", "k"), ("amount", "1e3")], "^Kraken: amount must be positive$"),
    ("transfer_spot_sub_account", [("asset", "XBT"), ("amount", "-1"), ("from", "a"), ("to", "b")],
     "^Kraken: amount must be positive$"),
    ("transfer_futures_sub_account", [("fromUser", "a"), ("toUser", "b"), ("fromAccount", "c"), ("toAccount", "d"),
                                      ("unit", "xbt"), ("amount", "1,5")], "^Kraken: amount must be positive$"),
    ("place_spot_batch_orders", [("product_symbol", "XBTUSD"), ("orders", "{")],
     "^Kraken: The JSON document has an improper structure"),
])
def test_inputs_an_operation_refuses_send_nothing(kraken_sim, name, params, text):
    with pytest.raises(ValueError, match=text):
        client(kraken_sim).private_request_json(name, params)
    assert kraken_sim.requests == []
