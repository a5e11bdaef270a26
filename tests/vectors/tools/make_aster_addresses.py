"""Writes ../aster_signer_addresses.txt with eth-account (independent of this
library): the Ethereum address of each private key of aster_sign_message.txt.
Run in a throwaway venv: pip install eth-account, then run this script from
tests/vectors/tools."""
from eth_account import Account

keys = [
    "0000000000000000000000000000000000000000000000000000000000000001",
    "4c0883a69102937d6231471b5dbb6204fe5129617082792ae468d01a3f362318",
    "fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364140",
    "8da4ef21b864d2cc526dbdb2a120bd2874c36c9d0a1fb7f8c63d7f7a8b41de8f",
]
with open("../aster_signer_addresses.txt", "w") as f:
    f.write("# Ethereum address (lower case) of each key of aster_sign_message.txt, by eth-account 0.14\n")
    f.write("# (Account.from_key(key).address). private_key_hex address\n")
    for k in keys:
        f.write(f"{k} {Account.from_key(bytes.fromhex(k)).address.lower()}\n")
