// The editorial page group, loaded as one chunk: the documents under review and one document's
// segments, claims, merge and exports.

export { EditorialDocumentPage } from "./EditorialDocumentPage";
export { EditorialReviewPage } from "./EditorialReviewPage";
