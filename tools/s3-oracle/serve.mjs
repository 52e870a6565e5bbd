// A local S3 service for the Sync pages' real-endpoint cases: binds 127.0.0.1 on a port the
// system chooses, makes the bucket named on the command line, prints "port N" and serves until
// its standard input closes or it is told to stop.
import S3rver from "s3rver";

const [directory, bucket] = process.argv.slice(2);
const server = new S3rver({
  address: "127.0.0.1",
  port: 0,
  silent: true,
  directory,
  configureBuckets: [{ name: bucket }],
});
const { port } = await server.run();
process.stdout.write(`port ${port}\n`);
const stop = async () => {
  await server.close();
  process.exit(0);
};
process.stdin.on("end", stop);
process.stdin.resume();
process.on("SIGTERM", stop);
process.on("SIGINT", stop);
