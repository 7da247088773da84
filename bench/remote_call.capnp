@0x80348d2dc0cf0fb6;

# The peer side of bench_remote_call: the same two calls as the runtime's;
# send returns a digest of the bytes it got.
interface RemoteCall {
  ping @0 () -> ();
  send @1 (data :Data) -> (digest :UInt32);
}
