"""Named Binance operations through the Python methods, input contracts
included: a value is refused with the operation's own text where the
operation checks it, accepted where the operation accepts it, and refused
by the contract only where nothing else checks it."""

import pytest

from sim.binance_server import BinanceSim
from vorn._native import BinanceHttpClient

KEY = "sim-key"
SECRET = "sim-secret"


@pytest.fixture(scope="module")
def sim():
    with BinanceSim(api_key=KEY, api_secret=SECRET) as s:
        s.accept_paths = {"/sapi/v1/convert/getQuote", "/papi/v1/marginLoan", "/sapi/v1/sub-account/transfer/subToMaster"}
        yield s


@pytest.fixture
def client(sim):
    sim.http_requests.clear()
    base = sim.http_url + "/m/"
    return BinanceHttpClient(
        KEY, SECRET, 5.0,
        spot_base_url=base + "spot", futures_base_url=base + "futures", options_base_url=base + "options",
        coin_futures_base_url=base + "coin", portfolio_margin_base_url=base + "pm", alpha_base_url=base + "alpha",
    )


def sent(sim):
    return [r for r in sim.http_requests if not r["path"].endswith("/time")]


BATCH_ZERO = '[{"symbol":"BTCUSDT","side":"BUY","type":"LIMIT","quantity":"0","price":"1","timeInForce":"GTC"}]'

REFUSED = [
    # The operation's own check speaks.
    ("get_convert_quote", [("fromAsset", "BTC"), ("toAsset", "USDT"), ("fromAmount", "0")],
     "Binance fromAmount must be a positive finite amount"),
    ("place_convert_limit_order", [("baseAsset", "BTC"), ("quoteAsset", "USDT"), ("limitPrice", "0"), ("side", "BUY"),
                                   ("expiredType", "1_D"), ("baseAmount", "1")],
     "Binance limitPrice must be a positive finite amount"),
    ("place_coin_futures_order", [("symbol", "BTCUSD_PERP"), ("side", "BUY"), ("type", "MARKET"), ("quantity", "0")],
     "quantity must be positive"),
    ("place_options_order", [("product_symbol", "BTC-251226-95000-C"), ("side", "BUY"), ("type", "LIMIT"),
                             ("quantity", "0"), ("price", "5"), ("timeInForce", "GTC")],
     "Binance parameter quantity must be positive"),
    ("place_options_batch_orders", [("orders", '[{"quantity":"0","price":"1"}]')],
     "quantity must be a positive decimal string"),
    ("cancel_replace_spot_order", [("product_symbol", "BTC-USDT-SPOT"), ("side", "BUY"), ("type", "LIMIT"),
                                   ("cancelReplaceMode", "STOP_ON_FAILURE"), ("cancelOrderId", "1"),
                                   ("quantity", "1"), ("price", "0"), ("timeInForce", "GTC")],
     "price must be positive"),
    ("amend_spot_order_keep_priority", [("product_symbol", "BTC-USDT-SPOT"), ("newQty", "0"), ("orderId", "1")],
     "newQty must be positive"),
    ("amend_futures_order", [("product_symbol", "BTC-USDT-PERP"), ("side", "BUY"), ("quantity", "0"),
                             ("orderId", "1"), ("price", "1")],
     "quantity must be positive"),
    ("place_pm_um_order", [("product_symbol", "BTC-USDT-PERP"), ("side", "BUY"), ("type_", "MARKET"),
                           ("quantity", "0")],
     "Binance PM quantity must be positive"),
    ("borrow_pm_margin", [("asset", "USDT"), ("amount", "0")], "Binance PM amount must be positive"),
    ("place_equity_order", [("product_symbol", "AAPL-USD-EQUITY"), ("side", "BUY"), ("orderType", "LIMIT"),
                            ("price", "100"), ("quantity", "0"), ("tradingSession", "RTH")],
     "Binance parameter quantity must be positive"),
    # An equity product symbol takes place_order to the equity checks.
    ("place_order", [("product_symbol", "AAPL-USD-EQUITY"), ("side", "BUY"), ("type_", "LIMIT"), ("price", "100"),
                     ("quantity", "0"), ("tradingSession", "RTH")],
     "Binance parameter quantity must be positive"),
    ("place_futures_batch_orders", [("batchOrders", BATCH_ZERO)],
     "Binance batch: quantity must be a positive plain decimal string; JSON numbers are not accepted"),
    ("mint_equity_token", [("underlyingAsset", "AAPL"), ("underlyingAssetAmount", "1"), ("amount", "0")],
     "unsupported Binance parameter: amount"),
    ("place_coin_futures_algo_order", [("fields", '{"symbol":"BTCUSD_PERP"}'), ("quantity", "abc")],
     "unsupported Binance parameter: quantity"),
    # Table rows check their fields by kind.
    ("adjust_futures_position_margin", [("product_symbol", "BTC-USDT-PERP"), ("amount", "0"), ("type", "1")],
     "amount: requires a positive plain decimal string"),
    ("vip_loan_repay", [("orderId", "1"), ("amount", "0")], "amount: requires a positive plain decimal string"),
    ("create_withdrawal", [("coin", "USDT"), ("address", "T1"), ("amount", "0")],
     "amount: requires a positive plain decimal string"),
    ("fiat_withdraw", [("amount", "1"), ("accountInfo", "[1]")], "accountInfo: has the wrong JSON type"),
    ("move_position_for_sub_account", [("fromUserEmail", "a@x"), ("toUserEmail", "b@x"), ("productType", "UM"),
                                       ("orderArgs", '[{"symbol":"BTCUSDT","quantity":"0","positionSide":"BOTH"}]')],
     "Binance: quantity must be a positive decimal string"),
    # Portfolio-margin prices and quantities stay plain decimals.
    ("place_pm_um_order", [("product_symbol", "BTC-USDT-PERP"), ("side", "BUY"), ("type_", "MARKET"),
                           ("quantity", "1e2")],
     "quantity requires a plain decimal string"),
    # Where nothing else checks a field, its contract still does.
    ("transfer_subaccount_to_master", [("asset", "USDT"), ("amount", "0")],
     "amount must be a positive plain decimal string"),
    ("create_universal_transfer", [("type", "MAIN_UMFUTURE"), ("asset", "USDT"), ("amount", "abc")],
     "amount requires a plain decimal string"),
    ("test_order", [("product_symbol", "BTC-USDT-PERP"), ("quantity", "0")],
     "quantity must be a positive plain decimal string"),
]


@pytest.mark.parametrize("name, params, text", REFUSED, ids=[f"{c[0]}-{i}" for i, c in enumerate(REFUSED)])
def test_refused_with_the_operations_own_text(sim, client, name, params, text):
    with pytest.raises(ValueError) as e:
        client.private_request_json(name, params)
    assert str(e.value) == text
    assert sent(sim) == []


async def test_refused_asynchronously_too(sim, client):
    with pytest.raises(ValueError, match="^Binance fromAmount must be a positive finite amount$"):
        await client.private_request_json_async(
            "get_convert_quote", [("fromAsset", "BTC"), ("toAsset", "USDT"), ("fromAmount", "0")])
    assert sent(sim) == []


def test_public_table_rows_check_their_own_fields(sim, client):
    with pytest.raises(ValueError, match="^Binance: symbols must be a JSON string array$"):
        client.public_request_json("spot_ticker", [("symbols", "BTCUSDT")])
    assert sent(sim) == []


ACCEPTED = [
    # Exponent forms read as positive numbers where the operation reads numbers.
    ("get_convert_quote", [("fromAsset", "BTC"), ("toAsset", "USDT"), ("fromAmount", "1e2")],
     "/sapi/v1/convert/getQuote", {"fromAmount": "1e2"}),
    ("borrow_pm_margin", [("asset", "USDT"), ("amount", "1e2")], "/papi/v1/marginLoan", {"amount": "1e2"}),
    ("transfer_subaccount_to_master", [("asset", "USDT"), ("amount", "0.5")],
     "/sapi/v1/sub-account/transfer/subToMaster", {"amount": "0.5"}),
]


@pytest.mark.parametrize("name, params, path, expected", ACCEPTED, ids=[c[0] for c in ACCEPTED])
def test_accepted_and_sent_as_given(sim, client, name, params, path, expected):
    status, _, data = client.private_request_json(name, params)
    assert status == 200 and data == {"accepted": True}
    (request,) = sent(sim)
    assert request["path"] == path and request["signature_ok"]
    assert {k: request["params"][k] for k in expected} == expected


def test_a_limit_order_sends_only_the_names_it_reads(sim, client):
    # A stop price means nothing to a limit order: it is neither checked nor sent.
    status, _, _ = client.private_request_json(
        "place_limit_order",
        [("product_symbol", "BTC-USDT-SPOT"), ("side", "BUY"), ("quantity", "1"), ("price", "2"), ("stopPrice", "abc")])
    assert status == 200
    (request,) = sent(sim)
    assert request["path"] == "/api/v3/order"
    assert [k for k in request["params"] if k not in ("timestamp", "recvWindow")] == [
        "symbol", "side", "type", "quantity", "price", "timeInForce"]
