import os
import sys

import pytest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))
# The shared checks' asserts report their values like a test's own.
pytest.register_assert_rewrite("checks")

from sim.http_server import LocalHttpServer  # noqa: E402


@pytest.fixture(scope="session")
def http_server():
    server = LocalHttpServer().start()
    yield server
    server.stop()


@pytest.fixture
def server(http_server):
    http_server.requests.clear()
    http_server.stall_seconds = 5.0
    http_server.client_closed.clear()
    return http_server


@pytest.fixture(scope="session")
def okx_host():
    from sim.okx_server import OkxSim

    sim = OkxSim().start()
    yield sim
    sim.stop()


@pytest.fixture
def okx_sim(okx_host):
    okx_host.reset()
    return okx_host


@pytest.fixture(scope="session")
def hyperliquid_host():
    from sim.hyperliquid_server import HyperliquidSim

    sim = HyperliquidSim().start()
    yield sim
    sim.stop()


@pytest.fixture
def hl_sim(hyperliquid_host):
    hyperliquid_host.reset()
    return hyperliquid_host


@pytest.fixture(scope="session")
def bybit_host():
    from sim.bybit_server import BybitSim

    sim = BybitSim().start()
    yield sim
    sim.stop()


@pytest.fixture
def bybit_sim(bybit_host):
    bybit_host.reset()
    return bybit_host


@pytest.fixture(scope="session")
def kucoin_host():
    from sim.kucoin_server import KucoinSim

    sim = KucoinSim().start()
    yield sim
    sim.stop()


@pytest.fixture
def kc_sim(kucoin_host):
    kucoin_host.reset()
    return kucoin_host


# Two accounts of the simulated Lighter exchange: a master account with API
# keys 3 and 4, and a sub-account (2^47 and above are not master accounts).
LIGHTER_KEY_3 = "0x" + "11" * 40
LIGHTER_KEY_4 = "0x" + "23" * 39 + "05"
LIGHTER_SUB_KEY = "0x" + "47" * 39 + "02"
LIGHTER_ACCOUNT = 5
LIGHTER_SUB_ACCOUNT = 140737488355328


@pytest.fixture(scope="session")
def lighter_host():
    from sim.lighter_server import LighterSim

    sim = LighterSim({(LIGHTER_ACCOUNT, 3): LIGHTER_KEY_3, (LIGHTER_ACCOUNT, 4): LIGHTER_KEY_4,
                      (LIGHTER_SUB_ACCOUNT, 0): LIGHTER_SUB_KEY}).start()
    yield sim
    sim.stop()


@pytest.fixture
def lighter_sim(lighter_host):
    lighter_host.reset()
    return lighter_host


@pytest.fixture(scope="session")
def extended_host():
    from sim.extended_server import ExtendedSim

    sim = ExtendedSim().start()
    yield sim
    sim.stop()


@pytest.fixture
def ext_sim(extended_host):
    extended_host.reset()
    return extended_host


@pytest.fixture(scope="session")
def arcus_host():
    from sim.arcus_server import ArcusSim

    sim = ArcusSim().start()
    yield sim
    sim.stop()


@pytest.fixture
def arcus_sim(arcus_host):
    arcus_host.reset()
    return arcus_host


@pytest.fixture(scope="session")
def backpack_host():
    from sim.backpack_server import BackpackSim

    sim = BackpackSim().start()
    yield sim
    sim.stop()


@pytest.fixture
def bp_sim(backpack_host):
    backpack_host.reset()
    return backpack_host


@pytest.fixture(scope="session")
def bitget_host():
    from sim.bitget_server import BitgetSim

    sim = BitgetSim().start()
    yield sim
    sim.stop()


@pytest.fixture
def bitget_sim(bitget_host):
    bitget_host.reset()
    return bitget_host


@pytest.fixture(scope="session")
def kraken_host():
    from sim.kraken_server import KrakenSim

    sim = KrakenSim().start()
    yield sim
    sim.stop()


@pytest.fixture
def kraken_sim(kraken_host):
    kraken_host.reset()
    return kraken_host


@pytest.fixture(scope="session")
def bingx_host():
    from sim.bingx_server import BingxSim

    sim = BingxSim().start()
    yield sim
    sim.stop()


@pytest.fixture
def bingx_sim(bingx_host):
    bingx_host.reset()
    return bingx_host


@pytest.fixture(scope="session")
def mexc_host():
    from sim.mexc_server import MexcSim

    sim = MexcSim().start()
    yield sim
    sim.stop()


@pytest.fixture
def mexc_sim(mexc_host):
    mexc_host.reset()
    return mexc_host


@pytest.fixture(scope="session")
def ondo_host():
    from sim.ondo_server import OndoSim

    sim = OndoSim().start()
    yield sim
    sim.stop()


@pytest.fixture
def ondo_sim(ondo_host):
    ondo_host.reset()
    return ondo_host


@pytest.fixture(scope="session")
def aster_host():
    from sim.aster_server import AsterSim

    sim = AsterSim().start()
    yield sim
    sim.stop()


@pytest.fixture
def aster_sim(aster_host):
    aster_host.reset()
    return aster_host
