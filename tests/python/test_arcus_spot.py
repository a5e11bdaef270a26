"""ArcusSpotHttpClient against the simulated swap router and JSON-RPC node."""

import asyncio
import json

import pytest

from sim.arcus_server import ADDRESS, TOKEN_A, TOKEN_B, WRAPPED_A, log_fixture
from vorn import ArcusSpotHttpClient

SELL = [("sellToken", TOKEN_A), ("buyToken", TOKEN_B), ("sellAmount", "1000")]
EVENT_TOPIC = "0x4b02af496e764b30261032ae2ad58e4f96e73563c59fe32f8401e76531c1a95e"


def spot(sim, **kw):
    kw.setdefault("wallet_address", ADDRESS)
    return ArcusSpotHttpClient(base_url=sim.spot_url + "/v1/", rpc_url=sim.rpc_url, **kw)


def rpc_methods(sim):
    return [c[0] for c in sim.rpc_calls]


def test_constructor():
    assert ArcusSpotHttpClient.__text_signature__ == (
        "(api_key=None, testnet=False, timeout=10.0, base_url=None, wallet_address=None, rpc_url=None)")
    ArcusSpotHttpClient()
    for kw, text in [
        ({"timeout": 0}, "HTTP timeout must be a positive finite number."),
        ({"base_url": "ftp://h", "wallet_address": "0x12"}, "Arcus spot router URL must use HTTP(S)"),
        ({"wallet_address": "0x12"}, "Arcus spot expected a 20-byte 0x-prefixed hex value"),
        ({"rpc_url": "mailto:x"}, "Arcus wallet RPC URL must use HTTP(S)"),
    ]:
        with pytest.raises(ValueError) as info:
            ArcusSpotHttpClient(**kw)
        assert str(info.value) == text


def test_router_requests_on_the_wire(arcus_sim):
    status, _, data = spot(arcus_sim).public_request_json("get_tokens")
    assert status == 200 and data[0]["symbol"] == "USDC"
    req = arcus_sim.requests[-1]
    assert (req["path"], req["query"]) == ("/spot/v1/tokens", "") and "x-api-key" not in req["headers"]
    spot(arcus_sim, api_key="rk").public_request_json("get_price", SELL + [("builderFeeBps", "5")])
    req = arcus_sim.requests[-1]
    assert req["query"] == f"builderFeeBps=5&buyToken={TOKEN_B}&chainId=4663&sellAmount=1000&sellToken={TOKEN_A}"
    assert req["headers"]["x-api-key"] == "rk"

    async def run():
        return await spot(arcus_sim, testnet=True).public_request_json_async("get_price", SELL)

    assert asyncio.run(run())[2]["query"]["chainId"] == "46630"


@pytest.mark.parametrize("name, params, text", [
    ("get_tokens", [("chainId", "4663")], "unknown Arcus spot parameter: chainId"),
    ("get_price", SELL + [("chainId", "46630")], "Arcus spot chainId does not match selected network"),
    ("get_price", SELL + [("builderFeeBps", "1")], "Arcus spot builderFeeBps requires a router API key"),
    ("get_price", SELL + [("builderFeeBps", "70000")], "invalid Arcus spot builderFeeBps"),
    ("get_price", [("sellToken", TOKEN_A), ("buyToken", TOKEN_A.upper().replace("0X", "0x")), ("sellAmount", "1")],
     "Arcus spot sellToken and buyToken must differ"),
    ("get_price", SELL[:2] + [("sellAmount", "01")], "Arcus spot sellAmount must be a positive integer in token atoms"),
    ("get_quote", SELL + [("taker", ADDRESS), ("slippageBps", "10001")], "Arcus spot slippageBps must be at most 10000"),
    ("get_quote", SELL + [("taker", ADDRESS), ("allowWrapped", "True")], "Arcus spot allowWrapped must be true or false"),
    ("get_status", [("venue", "Arcus"), ("id", "0x" + "1" * 64)], "Arcus spot status venue must be arcus"),
    ("get_status", [("venue", "arcus"), ("id", "1" * 64)], "Arcus spot expected a 32-byte 0x-prefixed hex value"),
    ("submit_signed_quote", [], "unknown Arcus spot public method: submit_signed_quote"),
    ("get_block_number", [("address", ADDRESS)], "unknown Arcus spot wallet parameter: address"),
    ("get_token_balance", [], "Arcus spot token is required"),
    ("get_transaction_receipt", [("tx_hash", "1" * 64)], "invalid Arcus Spot transaction hash"),
])
def test_spot_refusals_send_nothing(arcus_sim, name, params, text):
    with pytest.raises(ValueError) as info:
        spot(arcus_sim).public_request_json(name, params)
    assert str(info.value) == text
    assert arcus_sim.requests == []


def test_chain_check_stops_every_wallet_query(arcus_sim):
    arcus_sim.chain_id = 1
    with pytest.raises(ValueError) as info:
        spot(arcus_sim).public_request_json("get_block_number")
    assert str(info.value) == "Arcus wallet RPC chain ID 1 does not match selected network 4663"
    assert rpc_methods(arcus_sim) == ["eth_chainId"]
    arcus_sim.chain_id = 2 ** 64
    with pytest.raises(RuntimeError, match="^failed to decode response: Arcus wallet RPC returned an invalid chain ID$"):
        spot(arcus_sim).public_request_json("get_block_number")


def test_wallet_queries(arcus_sim):
    s = spot(arcus_sim)
    status, headers, data = s.public_request_json("get_block_number")
    assert (status, headers, data) == (200, {}, {"chainId": 4663, "blockNumber": "436"})
    assert s.public_request_json("get_native_balance")[2] == {
        "chainId": 4663, "address": ADDRESS, "symbol": "ETH", "decimals": 18, "balance": "1000000000000000000"}
    assert s.public_request_json("get_token_balance", [("token", TOKEN_B)])[2]["balance"] == "0"
    call = arcus_sim.rpc_calls[-1][1][0]
    assert call == {"to": TOKEN_B, "data": "0x70a08231" + "0" * 24 + ADDRESS[2:]}
    assert s.public_request_json("get_allowance", [("token", TOKEN_A)])[2]["allowance"] == "100"
    with pytest.raises(RuntimeError, match="invalid Arcus wallet RPC hex quantity"):
        s.public_request_json("get_allowance", [("token", TOKEN_B)])
    assert s.public_request_json("get_transaction_receipt", [("tx_hash", "0x" + "1" * 64)])[2] is None
    arcus_sim.rpc_calls.clear()
    with pytest.raises(ValueError, match="^Arcus spot to_block must not precede from_block$"):
        s.public_request_json("get_trade_history", [("from_block", "100"), ("to_block", "99")])
    assert rpc_methods(arcus_sim) == ["eth_chainId"]
    arcus_sim.rpc_error = True
    with pytest.raises(RuntimeError) as info:
        s.public_request_json("get_block_number")
    assert str(info.value) == 'runtime error: Arcus wallet RPC eth_blockNumber failed: {"code":-32000,"message":"boom"}'


def test_balances_batch_in_chunks_of_25_with_fallback(arcus_sim):
    tokens = ["0x%040x" % (i + 1) for i in range(26)]
    arcus_sim.balances = {t: hex(i + 1) for i, t in enumerate(tokens)}
    params = [("tokens_json", json.dumps(tokens)), ("include_wrapped", "false")]
    for mode in ("accept", "reverse", "refuse", "bad_id"):
        arcus_sim.reset()
        arcus_sim.balances = {t: hex(i + 1) for i, t in enumerate(tokens)}
        arcus_sim.batch_mode = mode
        data = spot(arcus_sim).public_request_json("get_balances", params)[2]
        assert len(data["balances"]) == 27, mode
        assert [b["balance"] for b in data["balances"][1:]] == [str(i + 1) for i in range(26)], mode
        calls = arcus_sim.rpc_calls
        assert calls[:3] == [("eth_chainId", []), ("eth_getBalance", [ADDRESS, "latest"]), ("batch", 25)], mode
        singles = [c for c in calls[3:] if c[0] == "eth_call"]
        assert len(singles) == (1 if mode in ("accept", "reverse") else 26), mode


def test_balances_from_the_router_list_with_wrapped_tokens(arcus_sim):
    data = spot(arcus_sim).public_request_json("get_balances")[2]
    assert [(b.get("token"), b.get("kind")) for b in data["balances"]] == [
        (None, None), (TOKEN_A, "underlying"), (WRAPPED_A, "wrapped"), (TOKEN_B, "underlying")]
    assert data["balances"][2] == {"token": WRAPPED_A, "kind": "wrapped", "underlyingToken": TOKEN_A,
                                   "underlyingSymbol": "USDC", "decimals": 6, "balance": "0"}
    with pytest.raises(ValueError, match="^Arcus spot token address is required$"):
        spot(arcus_sim).public_request_json("get_balances", [("tokens_json", "[5]")])


def test_trade_history_decodes_recorded_logs(arcus_sim):
    arcus_sim.logs = [log_fixture(ADDRESS, TOKEN_A, TOKEN_B), log_fixture(ADDRESS, TOKEN_A, TOKEN_B, success=2)]
    data = spot(arcus_sim).public_request_json("get_trade_history", [("from_block", "+5"), ("token_out", TOKEN_B)])[2]
    filt = arcus_sim.rpc_calls[-1][1][0]
    assert filt == {"address": "0x4262efBd176F02824af27010bEa218429c33c7E8", "fromBlock": "0x5", "toBlock": "latest",
                    "topics": [EVENT_TOPIC, "0x" + "0" * 24 + ADDRESS[2:], None, "0x" + "0" * 24 + TOKEN_B[2:]]}
    first = data["trades"][0]
    assert (first["taker"], first["tokenIn"], first["amountIn"], first["minAmountOut"]) == (ADDRESS, TOKEN_A, "1000", "5")
    assert first["routeTag"] == "0x" + "ab" * 32 and first["success"] is True
    assert data["trades"][1]["success"] is False and first["raw"] == arcus_sim.logs[0]
    bad = log_fixture(ADDRESS, TOKEN_A, TOKEN_B)
    bad["topics"][1] = "0x" + "0" * 23 + "\u00e9" + "1" * 39
    arcus_sim.logs = [bad]
    with pytest.raises(RuntimeError, match="^failed to decode response: Arcus SwapExecuted address topic is invalid$"):
        spot(arcus_sim).public_request_json("get_trade_history", [("from_block", "1")])


def test_signed_quote_build_and_submit(arcus_sim):
    s = spot(arcus_sim, api_key="rk")
    typed = {"domain": {"chainId": 4663, "name": "Permit2"}, "primaryType": "PermitWitnessTransferFrom", "message": {}}
    quote = json.dumps({"venue": "arcus", "toSign": typed, "other": 1})
    signature = "0x" + "1" * 130
    built = s.build_signed_quote_json(quote, ADDRESS, signature, "[]", " tag ", 25)
    assert list(built) == ["venue", "chainId", "taker", "typedData", "signature", "permits", "routeTag", "builderFeeBps"]
    assert built["routeTag"] == " tag " and built["typedData"] == typed
    assert s.private_request_json("submit_signed_quote", [("signed_quote_json", json.dumps(built))])[2] == {
        "status": "submitted"}
    req = arcus_sim.requests[-1]
    assert (req["method"], req["path"]) == ("POST", "/spot/v1/submit") and json.loads(req["body"]) == built
    for args, text in [
        ((quote, "0X" + ADDRESS[2:], signature), "Arcus spot expected a 20-byte 0x-prefixed hex value"),
        ((quote, ADDRESS, "0x" + "1" * 128), "Arcus spot expected a 65-byte 0x-prefixed hex value"),
        (("{", ADDRESS, signature), None),
        ((quote, ADDRESS, signature, "null"), "Arcus spot permits must be a JSON array"),
        ((json.dumps({"venue": "arcus", "toSign": dict(typed, primaryType="X")}), ADDRESS, signature),
         "Arcus spot typedData must match the selected network and PermitWitnessTransferFrom"),
        ((quote, ADDRESS, signature, None, "   "), "Arcus spot routeTag must not be empty"),
    ]:
        with pytest.raises(ValueError) as info:
            s.build_signed_quote_json(*args)
        if text is None:
            assert str(info.value).startswith("invalid Arcus quote JSON: ")
        else:
            assert str(info.value) == text
    with pytest.raises(ValueError, match="^Arcus spot builderFeeBps requires a router API key$"):
        spot(arcus_sim).build_signed_quote_json(quote, ADDRESS, signature, builder_fee_bps=25)
    with pytest.raises(OverflowError):
        s.build_signed_quote_json(quote, ADDRESS, signature, builder_fee_bps=65536)
    for params, text in [
        ([("signed_quote_json", "[]")], "Arcus spot signed quote must be a JSON object"),
        ([("signed_quote_json", json.dumps(dict(built, chainId="4663")))],
         "Arcus spot signed quote chainId does not match selected network"),
        ([("signed_quote_json", json.dumps(dict(built, builderFeeBps=25.5)))], "invalid Arcus spot builderFeeBps"),
        ([("signed_quote_json", json.dumps(dict(built, typedData=None)))],
         "Arcus spot typedData must match the selected network and PermitWitnessTransferFrom"),
        ([("x", "1")], "unknown Arcus spot parameter: x"),
    ]:
        with pytest.raises(ValueError) as info:
            s.private_request_json("submit_signed_quote", params)
        assert str(info.value) == text
    with pytest.raises(ValueError, match="^unknown Arcus spot private method: get_quote$"):
        s.private_request_json("get_quote")
