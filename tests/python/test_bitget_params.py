"""Parameter values through the named-request entry points, as a caller sends them: the operation's own
rules decide, and what they accept reaches Bitget as given."""

import json

import pytest

from checks import expect_unsent_refusal
from vorn._native import BitgetHttpClient

KEY, SECRET, PASSPHRASE = "sim-key", "sim-secret", "sim-pass"

GRID = [("category", "SPOT"), ("symbol", "BTCUSDT"), ("maxPrice", "70000"), ("minPrice", "60000"), ("gridNum", "10"),
        ("gridOrderMode", "arithmetic")]
INVESTMENT = '[{"coin":"USDT","amount":"100"}]'
PLAN = [("planType", "normal_plan"), ("symbol", "BTCUSDT"), ("productType", "USDT-FUTURES"),
        ("marginMode", "crossed"), ("marginCoin", "USDT"), ("size", "1"), ("triggerPrice", "70000"),
        ("triggerType", "mark_price"), ("side", "buy"), ("orderType", "market")]
POSITION_TPSL = [("marginCoin", "USDT"), ("productType", "USDT-FUTURES"), ("symbol", "BTCUSDT"), ("holdSide", "long")]
SAVINGS = [("productId", "p-1"), ("periodType", "flexible")]
WITHDRAWAL = [("coin", "USDT"), ("transferType", "on_chain"), ("address", "0xabc"), ("chain", "trc20")]


def replace_entry(**fields):
    entry = {"symbol": "BTCUSDT", "price": "25000", "size": "1", "orderId": "1"}
    entry.update(fields)
    return [("orderList", json.dumps([entry]))]


def client_for(sim):
    return BitgetHttpClient(KEY, SECRET, PASSPHRASE, timeout=2.0, base_url=sim.rest_url)


# (operation, parameters, path the request goes to, the body members it must carry as sent)
ACCEPTED = [
    ("uta_trade_grid_create_bot",
     GRID + [("investmentAmount", INVESTMENT), ("fundsSource", '["spot"]'), ("slippage", "0.01"),
             ("autoTransferProfits", "no")],
     "/api/v3/trade/grid/create-bot", {"investmentAmount": [{"coin": "USDT", "amount": "100"}]}),
    ("uta_trade_grid_validate", GRID + [("investmentAmount", INVESTMENT), ("autoTransferProfits", "no")],
     "/api/v3/trade/grid/validate", {"investmentAmount": [{"coin": "USDT", "amount": "100"}]}),
    ("uta_trade_grid_validate_neutral", GRID + [("investmentAmount", INVESTMENT)],
     "/api/v3/trade/grid/validate-neutral", {"investmentAmount": [{"coin": "USDT", "amount": "100"}]}),
    ("uta_trade_grid_create_neutral_bot", GRID + [("fundsSource", '["spot"]'), ("investmentAmount", INVESTMENT)],
     "/api/v3/trade/grid/create-neutral-bot", {"investmentAmount": [{"coin": "USDT", "amount": "100"}]}),
    # A trigger price of "0" leaves that take-profit or stop-loss side unset.
    ("place_futures_plan_order", PLAN + [("stopSurplusTriggerPrice", "0"), ("stopLossTriggerPrice", "0")],
     "/api/v2/mix/order/place-plan-order", {"stopSurplusTriggerPrice": "0", "stopLossTriggerPrice": "0"}),
    ("place_futures_position_tpsl",
     POSITION_TPSL + [("stopSurplusTriggerPrice", "0"), ("stopLossTriggerPrice", "65000"),
                      ("stopLossTriggerType", "mark_price")],
     "/api/v2/mix/order/place-pos-tpsl", {"stopSurplusTriggerPrice": "0", "stopLossTriggerPrice": "65000"}),
    ("batch_cancel_replace_spot_orders", replace_entry(presetStopLossPrice="0", presetTakeProfitPrice="1e2"),
     "/api/v2/spot/trade/batch-cancel-replace-order",
     {"orderList": [{"symbol": "BTCUSDT", "price": "25000", "size": "1", "orderId": "1",
                     "presetStopLossPrice": "0", "presetTakeProfitPrice": "1e2"}]}),
    ("batch_cancel_replace_spot_orders", replace_entry(presetStopLossPrice="1e2"),
     "/api/v2/spot/trade/batch-cancel-replace-order",
     {"orderList": [{"symbol": "BTCUSDT", "price": "25000", "size": "1", "orderId": "1",
                     "presetStopLossPrice": "1e2"}]}),
    ("redeem_savings", SAVINGS + [("amount", "1e2")], "/api/v2/earn/savings/redeem", {"amount": "1e2"}),
    ("subscribe_savings", SAVINGS + [("amount", "0.5")], "/api/v2/earn/savings/subscribe", {"amount": "0.5"}),
    ("subscribe_elite_earn", [("productSubId", "s-1"), ("amount", "2E1")], "/api/v3/earn/elite-subscribe",
     {"amount": "2E1"}),
    # A margin adjustment may take margin away.
    ("adjust_futures_position_margin",
     [("symbol", "BTCUSDT"), ("productType", "USDT-FUTURES"), ("marginCoin", "USDT"), ("holdSide", "long"),
      ("amount", "-5.5")],
     "/api/v2/mix/account/set-margin", {"amount": "-5.5"}),
    # The batch place sends its list as given; Bitget checks the orders.
    ("place_spot_batch_orders", [("orderList", '[{"size":"0"}]')], "/api/v2/spot/trade/batch-orders",
     {"orderList": [{"size": "0"}]}),
    ("place_uta_batch_orders", [("orderList", '{"symbol":"BTCUSDT"}')], "/api/v3/trade/place-batch", None),
]


@pytest.mark.parametrize("name, params, path, members", ACCEPTED, ids=[c[0] for c in ACCEPTED])
def test_values_the_operation_accepts_are_sent_as_given(bitget_sim, name, params, path, members):
    status, _, _ = client_for(bitget_sim).private_request_json(name, params)
    (req,) = bitget_sim.requests
    assert (status, req["method"], req["path"], req["signature_ok"]) == (200, "POST", path, True)
    body = json.loads(req["body"])
    if members is None:
        assert body == json.loads(dict(params)["orderList"])
    else:
        assert {k: body[k] for k in members} == members


# (operation, parameters, the exact refusal)
REFUSED = [
    ("redeem_savings", SAVINGS + [("amount", "abc")], "amount must be a positive number"),
    ("subscribe_savings", SAVINGS + [("amount", "0")], "amount must be a positive number"),
    ("redeem_elite_earn",
     [("productId", "p"), ("productSubId", "s"), ("amount", "-1"), ("redeemType", "fast"), ("receiveAccount", "spot")],
     "amount must be a positive number"),
    ("uta_trade_grid_create_bot",
     GRID + [("investmentAmount", '[{"coin":"USDT","amount":"0"}]'), ("fundsSource", '["spot"]'),
             ("slippage", "0.01"), ("autoTransferProfits", "no")],
     "Bitget: investment requires coin and positive decimal amount"),
    ("uta_trade_grid_validate", GRID[:2] + [("maxPrice", "7e4")] + GRID[3:] +
     [("investmentAmount", INVESTMENT), ("autoTransferProfits", "no")],
     "Bitget: grid prices and amounts must be positive decimals"),
    ("batch_cancel_replace_spot_orders", replace_entry(presetStopLossPrice="-1"),
     "Bitget: TP/SL prices must be nonnegative decimals"),
    ("batch_cancel_replace_spot_orders", replace_entry(size="0"), "invalid size"),
    ("place_futures_plan_order", [p for p in PLAN if p[0] != "triggerPrice"] + [("triggerPrice", "0")],
     "invalid triggerPrice"),
    ("place_futures_position_tpsl", POSITION_TPSL + [("stopLossTriggerPrice", "-1")], "invalid stopLossTriggerPrice"),
    ("adjust_futures_position_margin",
     [("symbol", "BTCUSDT"), ("productType", "USDT-FUTURES"), ("marginCoin", "USDT"), ("holdSide", "long"),
      ("amount", "0")],
     "amount must be a nonzero signed margin amount"),
    ("modify_uta_order", [("symbol", "BTCUSDT"), ("category", "SPOT"), ("orderId", "1"), ("qty", "abc")],
     "invalid qty"),
    ("place_cross_margin_order",
     [("symbol", "BTCUSDT"), ("orderType", "market"), ("loanType", "normal"), ("force", "gtc"), ("side", "sell"),
      ("baseSize", "0")],
     "baseSize: requires a positive plain decimal string"),
    ("convert_classic_asset",
     [("fromCoin", "USDT"), ("fromCoinSize", "1e3"), ("cnvtPrice", "1"), ("toCoin", "BTC"), ("toCoinSize", "1"),
      ("traceId", "t")],
     "fromCoinSize: requires a positive plain decimal string"),
    ("create_spot_withdrawal", WITHDRAWAL + [("size", "1e3")], "size must be a positive plain decimal string"),
    ("create_spot_withdrawal", WITHDRAWAL + [("size", "0"), ("price", "x")], "unsupported parameter: price"),
    ("copy_trading_follower_copy_transfer", [("traderId", "t-1"), ("amount", "abc"), ("direction", "in")],
     "amount: requires a nonnegative plain decimal"),
    ("place_spot_batch_orders", [("orderList", "abc")],
     "invalid JSON parameter orderList: The JSON document has an improper structure: missing or superfluous commas, "
     "braces, missing keys, etc."),
]


@pytest.mark.parametrize("name, params, text", REFUSED, ids=[c[0] for c in REFUSED])
def test_the_operations_own_rules_refuse_with_their_text(bitget_sim, name, params, text):
    expect_unsent_refusal(bitget_sim, lambda: client_for(bitget_sim).private_request_json(name, params), text)


def test_copy_trading_transfer_names_its_direction_type(bitget_sim):
    client = client_for(bitget_sim)
    with pytest.raises(ValueError, match="^unsupported parameter: direction$"):
        client.private_request_json("copy_trading_public_private_transfer",
                                    [("coin", "USDT"), ("amount", "100"), ("direction", "in")])
    assert bitget_sim.requests == []
    client.private_request_json("copy_trading_public_private_transfer", [("type", "in"), ("coin", "USDT"),
                                                                         ("amount", "100")])
    (req,) = bitget_sim.requests
    assert (req["method"], req["path"], req["query"], req["body"], req["signature_ok"]) == (
        "POST", "/api/v3/copy/futures/transfer", "type=in&coin=USDT&amount=100", "", True)
