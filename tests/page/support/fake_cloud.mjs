// A stand-in for the cloud database's web services, answering the page's
// ck_request calls in process. It records every request it is sent.

export const REDIRECT_URL = "https://idmsa.example.test/signin?ck=1";

// One record as the service sends it; title/createdAt undefined leave the field out.
export function cloudRecord(recordName, title, createdAt) {
  const record = { recordName, recordType: "CD_TaskItem", fields: {} };
  if (title !== undefined) record.fields.CD_title = { value: title, type: "STRING" };
  if (createdAt !== undefined) record.created = { timestamp: createdAt, userRecordName: "_u" };
  return record;
}

export class FakeCloud {
  constructor() {
    this.requests = [];
    this.records = [];
    this.pageSize = 200;
    this.handlers = new Map();
  }

  // Replaces the default answer for one operation path ("users/current", ...).
  // A handler answers {status, body} (body an object or raw text), or throws a
  // string, which becomes the relay's rejection.
  on(path, handler) {
    this.handlers.set(path, handler);
  }

  requestsTo(path) {
    return this.requests.filter((request) => request.path === path);
  }

  async handle({ method, url, body }) {
    const address = new URL(url);
    const parts = address.pathname.match(/^\/database\/1\/([^/]+)\/([^/]+)\/private\/(.+)$/);
    const request = {
      method,
      url,
      origin: address.origin,
      container: parts && parts[1],
      environment: parts && parts[2],
      path: parts ? parts[3] : address.pathname,
      rawQuery: address.search.slice(1),
      query: Object.fromEntries(address.searchParams),
      bodyText: body,
      body: typeof body === "string" ? JSON.parse(body) : body,
    };
    this.requests.push(request);
    const handler = this.handlers.get(request.path) ?? this.defaultHandler(request.path);
    const answer = await handler(request);
    const text = typeof answer.body === "string" ? answer.body : JSON.stringify(answer.body ?? {});
    return { status: answer.status, body: text };
  }

  defaultHandler(path) {
    switch (path) {
      case "users/current":
        return (request) =>
          request.query.ckWebAuthToken
            ? { status: 200, body: { userRecordName: "_u" } }
            : { status: 421, body: { ckErrorCode: "AUTHENTICATION_REQUIRED", redirectURL: REDIRECT_URL } };
      case "records/query":
        return (request) => this.answerQuery(request);
      case "records/modify":
        return (request) => this.answerModify(request);
      default:
        return () => ({ status: 404, body: { serverErrorCode: "NOT_FOUND" } });
    }
  }

  // Pages of pageSize records; the marker names the next page's first index.
  answerQuery(request) {
    const start = request.body.continuationMarker ? Number(request.body.continuationMarker.slice(5)) : 0;
    const end = start + this.pageSize;
    const body = { records: this.records.slice(start, end) };
    if (end < this.records.length) body.continuationMarker = "page-" + end;
    return { status: 200, body };
  }

  answerModify(request) {
    const names = request.body.operations.map((operation) => operation.record.recordName);
    this.records = this.records.filter((record) => !names.includes(record.recordName));
    return { status: 200, body: { records: names.map((recordName) => ({ recordName, deleted: true })) } };
  }
}
