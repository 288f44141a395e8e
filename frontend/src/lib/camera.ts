// Camera helpers of the face-recognition preview.

const PREVIEW_SIZE = { width: { ideal: 640 }, height: { ideal: 480 } };

export function previewConstraints(deviceId?: string): MediaStreamConstraints {
  return {
    video: deviceId ? { ...PREVIEW_SIZE, deviceId: { exact: deviceId } } : { ...PREVIEW_SIZE, facingMode: 'user' },
  };
}

/** Opens the preview camera: the chosen device, falling back once to the user-facing camera. */
export async function openPreviewCamera(deviceId?: string): Promise<MediaStream> {
  if (!deviceId) return navigator.mediaDevices.getUserMedia(previewConstraints());
  try {
    return await navigator.mediaDevices.getUserMedia(previewConstraints(deviceId));
  } catch (e) {
    console.warn('[FaceRecognitionCamera] Chosen camera failed; trying the default camera:', e);
    return navigator.mediaDevices.getUserMedia(previewConstraints());
  }
}

export async function listCameras(): Promise<MediaDeviceInfo[]> {
  const devices = await navigator.mediaDevices.enumerateDevices();
  return devices.filter((d) => d.kind === 'videoinput');
}

export function stopStream(stream: MediaStream | null | undefined): void {
  stream?.getTracks().forEach((t) => t.stop());
}

/** Draws the current frame mirrored left-to-right and encodes it as a 0.9 JPEG. */
export async function captureMirroredJpeg(video: HTMLVideoElement, canvas: HTMLCanvasElement): Promise<Blob> {
  canvas.width = video.videoWidth || 640;
  canvas.height = video.videoHeight || 480;
  const context = canvas.getContext('2d');
  if (!context) throw new Error('Failed to get 2D context');
  context.save();
  context.translate(canvas.width, 0);
  context.scale(-1, 1);
  context.drawImage(video, 0, 0, canvas.width, canvas.height);
  context.restore();
  const blob = await new Promise<Blob | null>((resolve) => canvas.toBlob(resolve, 'image/jpeg', 0.9));
  if (!blob) throw new Error('Failed to capture image blob');
  return blob;
}
