// Every Lighter transaction type against the exchange's own signer: for each
// recorded case (made by tests/vectors/tools/make_lighter_signed_tx_vectors.py
// with the official signer library of lighter-sdk 1.1.8) the operation's
// parameters, with the signer's nonce and expiry, must give the signer's
// transaction hash and its tx_info member for member, in order; both our
// signature and the signer's verify against the public key of the key.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "../crypto_test_util.hpp"
#include "../lighter_reference_curve.hpp"
#include "crypto/crypto.hpp"
#include "exchanges/lighter/client.hpp"
#include "exchanges/lighter/trade.hpp"
#include "json/value.hpp"
#include "../support/vectors.hpp"

namespace vorn::exchanges::lighter {
namespace {

using vorn_test::hex;
using vorn_test::unhex;

json::Value fixture() { return vorn::test::support::read_json_vectors("lighter_official_signed_transactions.json"); }

std::vector<std::uint8_t> base64_decode(std::string_view text) {
    static constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::vector<std::uint8_t> out;
    std::uint32_t acc = 0;
    int bits = 0;
    for (char c : text) {
        if (c == '=') break;
        acc = (acc << 6) | static_cast<std::uint32_t>(kAlphabet.find(c));
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<std::uint8_t>(acc >> bits));
        }
    }
    return out;
}

struct Signer {
    LighterClient client;
    Key40 key{};
    std::array<std::uint8_t, 40> public_key{};
    lighter_ref::Pt point;
};

TEST(LighterSignedTransactions, EveryTypeMatchesTheOfficialSigner) {
    const json::Value data = fixture();
    std::map<std::uint64_t, Signer> signers;
    for (const auto& c : data.get("clients")->as_array()) {
        const std::uint64_t chain = *c.get("chain_id")->as_u64();
        ClientCredentials creds{c.get("account_index")->as_u64(), c.get("api_key_index")->as_u64(),
                                c.get("private_key")->as_string()};
        auto client = LighterClient::with_base_url_credentials_and_chain_id(std::chrono::seconds(5),
                                                                            "http://127.0.0.1:9", chain, creds);
        ASSERT_TRUE(client.has_value()) << client.error().display();
        const auto priv = unhex(c.get("private_key")->as_string());
        Signer s{std::move(*client), {}, {}, lighter_ref::pmul(priv, lighter_ref::generator())};
        std::memcpy(s.key.data(), priv.data(), 40);
        const auto pub = unhex(c.get("public_key")->as_string());
        std::memcpy(s.public_key.data(), pub.data(), 40);
        ASSERT_EQ(*signing::public_key_hex(s.key), c.get("public_key")->as_string());
        signers.emplace(chain, std::move(s));
    }

    std::map<std::pair<std::uint64_t, std::uint64_t>, int> covered;
    for (const auto& c : data.get("cases")->as_array()) {
        const std::string& method = c.get("method")->as_string();
        const std::uint64_t chain = *c.get("chain_id")->as_u64();
        SCOPED_TRACE(method + " on chain " + std::to_string(chain) + ": " + c.get("tx_info")->as_string());
        const Signer& signer = signers.at(chain);
        Params params;
        for (const auto& pair : c.get("params")->as_array()) {
            params.emplace_back(pair.as_array()[0].as_string(), pair.as_array()[1].as_string());
        }
        auto official = json::parse(c.get("tx_info")->as_string());
        ASSERT_TRUE(official.has_value());

        const trade::TxOperation* op = trade::find_sign_operation(method);
        ASSERT_NE(op, nullptr);
        trade::TxFrame frame;
        frame.chain_id = chain;
        frame.nonce = *official->get("Nonce")->as_i64();
        frame.expiry_ms = *official->get("ExpiredAt")->as_u64();
        frame.account_index = *signer.client.account_index();
        frame.api_key_index = *signer.client.api_key_index();
        auto tx = trade::unsigned_transaction(signer.client, *op, params, frame);
        ASSERT_TRUE(tx.has_value()) << tx.error().display();
        EXPECT_EQ(tx->tx_type, *c.get("tx_type")->as_u64());
        EXPECT_EQ(op->tx_type, tx->tx_type);

        const auto hash = lighter_crypto::transaction_hash(tx->elements, tx->attributes);
        ASSERT_EQ(hex(hash), c.get("tx_hash")->as_string());

        // The signer's signature is over that hash.
        const auto official_sig = base64_decode(official->get("Sig")->as_string());
        ASSERT_EQ(official_sig.size(), 80u);
        EXPECT_TRUE(lighter_ref::verify(signer.public_key, signer.point, hash, official_sig).valid);

        // Ours, with a fixed signing nonce: the same tx_info apart from "Sig".
        Key40 nonce{};
        nonce[0] = static_cast<std::uint8_t>(covered.size() + 1);
        nonce[7] = 0x5a;
        auto signed_tx = signing::sign_payload_with_nonce(tx->tx_type, tx->elements, tx->payload, tx->attributes,
                                                          signer.key, nonce);
        ASSERT_TRUE(signed_tx.has_value()) << signed_tx.error().display();
        EXPECT_EQ(signed_tx->tx_hash, c.get("tx_hash")->as_string());
        auto ours = json::parse(signed_tx->tx_info);
        ASSERT_TRUE(ours.has_value());
        const auto our_sig = base64_decode(ours->get("Sig")->as_string());
        EXPECT_TRUE(lighter_ref::verify(signer.public_key, signer.point, hash, our_sig).valid);
        official->as_object().insert_or_assign("Sig", *ours->get("Sig"));
        EXPECT_EQ(signed_tx->tx_info, official->dump());
        ++covered[{chain, tx->tx_type}];
    }
    // Every type on both chain ids.
    for (std::uint64_t chain : {304u, 300u}) {
        for (std::uint64_t type : {8u, 9u, 10u, 11u, 12u, 13u, 14u, 15u, 16u, 17u, 18u, 19u, 20u, 28u, 29u, 35u, 36u,
                                   41u, 42u, 45u}) {
            EXPECT_GT((covered[{chain, type}]), 0) << "type " << type << " on chain " << chain;
        }
    }
}

}  // namespace
}  // namespace vorn::exchanges::lighter
