<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es_ES">
<context>
    <name></name>
    <message id="2">
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message id="6">
        <source>Yes</source>
        <translation>Sí</translation>
    </message>
    <message id="7">
        <source>No</source>
        <translation>No</translation>
    </message>
    <message id="11">
        <source>Continue</source>
        <translation>Continuar</translation>
    </message>
    <message id="101">
        <source>OLE initialization failed.  Make sure that the OLE libraries are the correct version.</source>
        <translation>No se pudo inicializar OLE. Asegúrese de que las bibliotecas OLE tengan la versión correcta.</translation>
    </message>
    <message id="102">
        <source>Yes for all</source>
        <translation>Sí a todo</translation>
    </message>
    <message id="103">
        <source>No for all</source>
        <translation>No a todo</translation>
    </message>
    <message id="10000">
        <source>Encrypt</source>
        <translation>Cifrar</translation>
    </message>
    <message id="10001">
        <source>Decrypt</source>
        <translation>Descifrar</translation>
    </message>
    <message id="10002">
        <source>Decrypt to...</source>
        <translation>Descifrar en...</translation>
    </message>
    <message id="10005">
        <source>Language:</source>
        <translation>Idioma:</translation>
    </message>
    <message id="10007">
        <source>Access denied</source>
        <translation>Acceso denegado</translation>
    </message>
    <message id="10008">
        <source>Encrypted</source>
        <translation>Cifrado</translation>
    </message>
    <message id="10009" numerus="yes">
        <source>Warning: during open/edit operations with files, those files were decrypted. Now you storage contains %n unencrypted files.</source>
        <translation>
            <numerusform>Advertencia: durante la apertura o edición de archivos, esos archivos se descifraron. Ahora su almacenamiento contiene %n archivo sin cifrar.</numerusform>
            <numerusform>Advertencia: durante la apertura o edición de archivos, esos archivos se descifraron. Ahora su almacenamiento contiene %n archivos sin cifrar.</numerusform>
        </translation>
    </message>
    <message id="10010">
        <source>Would you like to encrypt your decrypted file %s?</source>
        <translation>¿Desea cifrar el archivo descifrado %s?</translation>
    </message>
    <message id="10011">
        <source>Would you like to delete temporary decrypted files and files that were decrypted to the computer?</source>
        <translation>¿Desea eliminar los archivos descifrados temporales y los archivos que se descifraron en el equipo?</translation>
    </message>
    <message id="10012">
        <source>Settings</source>
        <translation>Configuración</translation>
    </message>
    <message id="10013">
        <source>Change password</source>
        <translation>Cambiar contraseña</translation>
    </message>
    <message id="10014">
        <source>The file will be copied into the %s folder and can be used for reading only. If you want to modify the file, you have to decrypt it first.</source>
        <translation>El archivo se copiará en la carpeta %s y solo podrá usarse para lectura. Si desea modificar el archivo, primero debe descifrarlo.</translation>
    </message>
    <message id="10015">
        <source>Warning!</source>
        <translation>¡Advertencia!</translation>
    </message>
    <message id="10016">
        <source>Don't show this message again</source>
        <translation>No volver a mostrar este mensaje</translation>
    </message>
    <message id="10019">
        <source>Login procedure error: 0x%08X</source>
        <translation>Error en el procedimiento de inicio de sesión: 0x%08X</translation>
    </message>
    <message id="10021">
        <source>Invalid password</source>
        <translation>Contraseña no válida</translation>
    </message>
    <message id="10022">
        <source>Password cannot be empty</source>
        <translation>La contraseña no puede estar vacía</translation>
    </message>
    <message id="10023">
        <source>logged-in as %s</source>
        <translation>sesión iniciada como %s</translation>
    </message>
    <message id="10024">
        <source>Vaultion Mobile client can't be used on a computer with active Quillmere agent. Cryptographic protection of your data is performed automatically according to your current encryption settings.</source>
        <translation>El cliente Vaultion Mobile no se puede usar en un equipo con el agente de Quillmere activo. La protección criptográfica de sus datos se realiza automáticamente según su configuración de cifrado actual.</translation>
    </message>
    <message id="10025">
        <source>File corrupted</source>
        <translation>Archivo dañado</translation>
    </message>
    <message id="10026">
        <source>Invalid password</source>
        <translation>Contraseña no válida</translation>
    </message>
    <message id="10027">
        <source>Unsupported version</source>
        <translation>Versión no compatible</translation>
    </message>
    <message id="10028">
        <source>Status</source>
        <translation>Estado</translation>
    </message>
    <message id="10029">
        <source>Encryption</source>
        <translation>Cifrado</translation>
    </message>
    <message id="10031">
        <source>Delete only temporary decrypted files</source>
        <translation>Eliminar solo los archivos descifrados temporales</translation>
    </message>
    <message id="10032">
        <source>Delete all decrypted files</source>
        <translation>Eliminar todos los archivos descifrados</translation>
    </message>
    <message id="10033">
        <source>Name</source>
        <translation>Nombre</translation>
    </message>
    <message id="10034">
        <source>Size</source>
        <translation>Tamaño</translation>
    </message>
    <message id="10035">
        <source>Type</source>
        <translation>Tipo</translation>
    </message>
    <message id="10036">
        <source>Modified</source>
        <translation>Modificado</translation>
    </message>
    <message id="10037">
        <source>Failed to start logging system: 0x%08X. You can continue using Vaultion Mobile, but the log file won't be written.</source>
        <translation>No se pudo iniciar el sistema de registro: 0x%08X. Puede seguir usando Vaultion Mobile, pero no se escribirá el archivo de registro.</translation>
    </message>
    <message id="10038">
        <source>You are about to encrypt data only with your mobile password. Main encryption types (common, group or individual) are currently not accessible to you.</source>
        <translation>Está a punto de cifrar datos solo con su contraseña móvil. Los tipos de cifrado principales (común, de grupo o individual) no están disponibles para usted en este momento.</translation>
    </message>
    <message id="10039">
        <source>Add main encryption type and continue</source>
        <translation>Añadir un tipo de cifrado principal y continuar</translation>
    </message>
    <message id="10040">
        <source>This drive is disabled for copying unencrypted data.</source>
        <translation>Esta unidad no está habilitada para copiar datos sin cifrar.</translation>
    </message>
    <message id="10041">
        <source>Password title</source>
        <translation>Título de la contraseña</translation>
    </message>
    <message id="10042">
        <source>Show password title</source>
        <translation>Mostrar título de la contraseña</translation>
    </message>
    <message id="10043">
        <source>Password must include upper and lower case characters</source>
        <translation>La contraseña debe contener mayúsculas y minúsculas</translation>
    </message>
    <message id="10044">
        <source>Password must include numbers</source>
        <translation>La contraseña debe contener números</translation>
    </message>
    <message id="10045">
        <source>Passwort must include special symbols as: !"§$%&amp;/()=?#&gt;&lt;,.-:;</source>
        <translation>La contraseña debe contener símbolos especiales como: !"§$%&amp;/()=?#&gt;&lt;,.-:;</translation>
    </message>
    <message id="10046">
        <source>Minimal password length: %d</source>
        <translation>Longitud mínima de la contraseña: %d</translation>
    </message>
    <message id="10047">
        <source>The title of a password is the same as the password itself. For security purposes, it is recommended to use the title of a password other than the password itself.</source>
        <translation>El título de la contraseña es igual que la propia contraseña. Por motivos de seguridad, se recomienda usar un título distinto de la contraseña.</translation>
    </message>
    <message id="10050" numerus="yes">
        <source>For security reasons, there is a waiting time until the next login. You can re-enter a password in %n seconds.</source>
        <translation>
            <numerusform>Por motivos de seguridad, hay un tiempo de espera hasta el próximo inicio de sesión. Podrá volver a introducir una contraseña dentro de %n segundo.</numerusform>
            <numerusform>Por motivos de seguridad, hay un tiempo de espera hasta el próximo inicio de sesión. Podrá volver a introducir una contraseña dentro de %n segundos.</numerusform>
        </translation>
    </message>
    <message id="10051">
        <source>Do you want to continue?</source>
        <translation>¿Desea continuar?</translation>
    </message>
    <message id="10060">
        <source>Show the manual</source>
        <translation>Mostrar el manual</translation>
    </message>
    <message id="20001">
        <source>OK</source>
        <translation>Aceptar</translation>
    </message>
    <message id="20002">
        <source>The password contains characters that Vaultion Mobile cannot use. Only characters of the Western European character set (code page 1252) are allowed. Please choose another password.</source>
        <translation>La contraseña contiene caracteres que Vaultion Mobile no puede usar. Solo se admiten caracteres del juego de caracteres de Europa occidental (página de códigos 1252). Elija otra contraseña.</translation>
    </message>
    <message id="20003">
        <source>Vaultion Mobile Standard Edition </source>
        <translation>Vaultion Mobile Standard Edition </translation>
    </message>
    <message id="20004">
        <source>Failed to open document.</source>
        <translation>No se pudo abrir el documento.</translation>
    </message>
    <message id="20005">
        <source>Yes</source>
        <translation>Sí</translation>
    </message>
    <message id="20006">
        <source>No</source>
        <translation>No</translation>
    </message>
    <message id="20007">
        <source>Files done: %u</source>
        <translation>Archivos procesados: %u</translation>
    </message>
    <message id="20008">
        <source>These files could not be decrypted to the chosen folder; they are still encrypted where they are:
%s</source>
        <translation>Estos archivos no se pudieron descifrar en la carpeta elegida; siguen cifrados donde están:
%s</translation>
    </message>
    <message id="20009">
        <source>These decrypted copies could not be deleted and are still on the disk:</source>
        <translation>Estas copias descifradas no se pudieron eliminar y siguen en el disco:</translation>
    </message>
    <message id="20113">
        <source>These decrypted copies were not where the program made them, so they were not deleted; if they were moved, they may still be readable:</source>
        <translation>Estas copias descifradas ya no estaban donde el programa las creó, así que no se eliminaron; si se movieron, pueden seguir siendo legibles:</translation>
    </message>
    <message id="20130">
        <source>These decrypted copies and copied folders were changed or replaced since the program made them, so they were not deleted:</source>
        <translation>Estas copias descifradas y carpetas copiadas se modificaron o se sustituyeron después de que el programa las creara, así que no se eliminaron:</translation>
    </message>
    <message id="20132">
        <source>another program still has a deleted copy in it open</source>
        <translation>otro programa aún tiene abierta una copia eliminada de ella</translation>
    </message>
    <message id="20010">
        <source>A folder cannot be decrypted into itself or into one of its own folders:
%s</source>
        <translation>Una carpeta no se puede descifrar en sí misma ni en una de sus propias carpetas:
%s</translation>
    </message>
    <message id="20011">
        <source>These files could not be processed and are as they were:</source>
        <translation>Estos archivos no se pudieron procesar y siguen como estaban:</translation>
    </message>
    <message id="20012">
        <source>the file is in use by another program</source>
        <translation>otro programa está usando el archivo</translation>
    </message>
    <message id="20013">
        <source>the file no longer exists</source>
        <translation>el archivo ya no existe</translation>
    </message>
    <message id="20129">
        <source>the device is no longer there</source>
        <translation>el dispositivo ya no está disponible</translation>
    </message>
    <message id="20131">
        <source>the file has more than one name (a hard link)</source>
        <translation>el archivo tiene más de un nombre (un vínculo físico)</translation>
    </message>
    <message id="20014">
        <source>access denied: you may not change the file, or your password does not open it</source>
        <translation>acceso denegado: no puede modificar el archivo o su contraseña no lo abre</translation>
    </message>
    <message id="20015">
        <source>the disk is full</source>
        <translation>el disco está lleno</translation>
    </message>
    <message id="20016">
        <source>your password does not open this file</source>
        <translation>su contraseña no abre este archivo</translation>
    </message>
    <message id="20017">
        <source>error 0x%08X</source>
        <translation>error 0x%08X</translation>
    </message>
    <message id="20120">
        <source>the name cannot be used on this device</source>
        <translation>el nombre no se puede usar en este dispositivo</translation>
    </message>
    <message id="20121">
        <source>the name is too long for this device</source>
        <translation>el nombre es demasiado largo para este dispositivo</translation>
    </message>
    <message id="20122">
        <source>the file is too large for this device</source>
        <translation>el archivo es demasiado grande para este dispositivo</translation>
    </message>
    <message id="20123">
        <source>These files were left half done; each is finished the next time it is shown or opened here, with the device present and room on it:</source>
        <translation>Estos archivos quedaron a medio procesar; cada uno se termina la próxima vez que se muestre o se abra aquí, con el dispositivo conectado y espacio libre en él:</translation>
    </message>
    <message id="20133">
        <source>These copies were left unfinished where they were being made and could not be removed:</source>
        <translation>Estas copias quedaron sin terminar donde se estaban creando y no se pudieron eliminar:</translation>
    </message>
    <message id="20124">
        <source>an item of that name is already there: the device does not tell upper from lower case in names</source>
        <translation>ya hay un elemento con ese nombre: el dispositivo no distingue mayúsculas de minúsculas en los nombres</translation>
    </message>
    <message id="20125">
        <source>the record of interrupted work beside it does not match this file</source>
        <translation>el registro del trabajo interrumpido que hay junto a él no corresponde a este archivo</translation>
    </message>
    <message id="20126">
        <source>it was left half done on a device with another sector size and can be finished only there</source>
        <translation>quedó a medio procesar en un dispositivo con otro tamaño de sector y solo puede terminarse allí</translation>
    </message>
    <message id="20127">
        <source>it was left half done by another user, and only that user's keys can finish it</source>
        <translation>otro usuario lo dejó a medio procesar, y solo las claves de ese usuario pueden terminarlo</translation>
    </message>
    <message id="20128">
        <source>another instance of this program is at work on it</source>
        <translation>otra instancia de este programa está trabajando en él</translation>
    </message>
    <message id="20020">
        <source>Standard</source>
        <translation>Estándar</translation>
    </message>
    <message id="20021">
        <source>Address</source>
        <translation>Dirección</translation>
    </message>
    <message id="20022">
        <source>Language</source>
        <translation>Idioma</translation>
    </message>
    <message id="20023">
        <source>Help</source>
        <translation>Ayuda</translation>
    </message>
    <message id="20030">
        <source>Open</source>
        <translation>Abrir</translation>
    </message>
    <message id="20031">
        <source>Open with...</source>
        <translation>Abrir con...</translation>
    </message>
    <message id="20032">
        <source>Sort Ascending</source>
        <translation>Orden ascendente</translation>
    </message>
    <message id="20033">
        <source>Sort Descending</source>
        <translation>Orden descendente</translation>
    </message>
    <message id="20034">
        <source>Alignment</source>
        <translation>Alineación</translation>
    </message>
    <message id="20035">
        <source>Align Left</source>
        <translation>Alinear a la izquierda</translation>
    </message>
    <message id="20036">
        <source>Align Center</source>
        <translation>Centrar</translation>
    </message>
    <message id="20037">
        <source>Align Right</source>
        <translation>Alinear a la derecha</translation>
    </message>
    <message id="20040">
        <source>Open with</source>
        <translation>Abrir con</translation>
    </message>
    <message id="20041">
        <source>Choose the program that opens %s:</source>
        <translation>Elija el programa con el que abrir %s:</translation>
    </message>
    <message id="20042">
        <source>No program on this computer is registered for files of this type.</source>
        <translation>Ningún programa de este equipo está registrado para archivos de este tipo.</translation>
    </message>
    <message id="20043">
        <source>No program could open "%s".</source>
        <translation>Ningún programa pudo abrir "%s".</translation>
    </message>
    <message id="20044">
        <source>Use "Open with..." to choose a program for it.</source>
        <translation>Elija con "Abrir con..." un programa que lo abra.</translation>
    </message>
    <message id="20050">
        <source>Rename</source>
        <translation>Cambiar nombre</translation>
    </message>
    <message id="20051">
        <source>Move to Trash</source>
        <translation>Mover a la papelera</translation>
    </message>
    <message id="20052">
        <source>Properties</source>
        <translation>Propiedades</translation>
    </message>
    <message id="20053">
        <source>Opens the file; an encrypted file opens as a decrypted copy</source>
        <translation>Abre el archivo; un archivo cifrado se abre como copia descifrada</translation>
    </message>
    <message id="20054">
        <source>Opens the file with a program you choose</source>
        <translation>Abre el archivo con el programa que elija</translation>
    </message>
    <message id="20055">
        <source>Gives the item a new name</source>
        <translation>Da un nombre nuevo al elemento</translation>
    </message>
    <message id="20056">
        <source>Moves the items to the desktop's trash</source>
        <translation>Mueve los elementos a la papelera</translation>
    </message>
    <message id="20057">
        <source>Shows the name, type, size, dates, permissions and encryption of the item</source>
        <translation>Muestra nombre, tipo, tamaño, fechas, permisos y cifrado del elemento</translation>
    </message>
    <message id="20058">
        <source>Properties of %s</source>
        <translation>Propiedades de %s</translation>
    </message>
    <message id="20059">
        <source>Name:</source>
        <translation>Nombre:</translation>
    </message>
    <message id="20060">
        <source>Type:</source>
        <translation>Tipo:</translation>
    </message>
    <message id="20061">
        <source>Folder:</source>
        <translation>Carpeta:</translation>
    </message>
    <message id="20062">
        <source>Size:</source>
        <translation>Tamaño:</translation>
    </message>
    <message id="20063">
        <source>Modified:</source>
        <translation>Modificado:</translation>
    </message>
    <message id="20064">
        <source>Accessed:</source>
        <translation>Último acceso:</translation>
    </message>
    <message id="20065">
        <source>Permissions:</source>
        <translation>Permisos:</translation>
    </message>
    <message id="20066">
        <source>Encryption:</source>
        <translation>Cifrado:</translation>
    </message>
    <message id="20080">
        <source>Smart card PIN</source>
        <translation>PIN de la tarjeta inteligente</translation>
    </message>
    <message id="20081">
        <source>The smart card "%s" asks for its PIN. Enter the PIN of the card, not your Vaultion Mobile password:</source>
        <translation>La tarjeta inteligente "%s" solicita su PIN. Introduzca el PIN de la tarjeta, no su contraseña de Vaultion Mobile:</translation>
    </message>
    <message id="20082">
        <source>A wrong PIN has been entered for this card. Too many wrong PINs lock the card.</source>
        <translation>Ya se ha introducido un PIN incorrecto para esta tarjeta. Demasiados PIN incorrectos bloquean la tarjeta.</translation>
    </message>
    <message id="20083">
        <source>This is the last try: one more wrong PIN locks the card.</source>
        <translation>Este es el último intento: un PIN incorrecto más bloqueará la tarjeta.</translation>
    </message>
    <message id="20084">
        <source>The smart card "%s" asks for its PIN. Press OK, then enter the PIN on the keypad of the card reader.</source>
        <translation>La tarjeta inteligente "%s" solicita su PIN. Pulse Aceptar y después introduzca el PIN en el teclado del lector de tarjetas.</translation>
    </message>
    <message id="20090">
        <source>Not encrypted</source>
        <translation>No cifrado</translation>
    </message>
    <message id="20067">
        <source>An item named "%s" already exists here.</source>
        <translation>Ya existe aquí un elemento llamado "%s".</translation>
    </message>
    <message id="20068">
        <source>"%s" cannot be used as a name.</source>
        <translation>"%s" no se puede usar como nombre.</translation>
    </message>
    <message id="20069">
        <source>Links are not renamed or moved by this program.</source>
        <translation>Este programa no cambia el nombre de los enlaces ni los mueve.</translation>
    </message>
    <message id="20070">
        <source>An interrupted encryption of "%s" has not been finished yet; the file keeps its name and place until it is.</source>
        <translation>Un cifrado interrumpido de "%s" aún no ha terminado; hasta entonces el archivo conserva su nombre y lugar.</translation>
    </message>
    <message id="20071">
        <source>"%s" could not be renamed: %s</source>
        <translation>No se pudo cambiar el nombre de "%s": %s</translation>
    </message>
    <message id="20072">
        <source>"%s" could not be moved to the trash.</source>
        <translation>No se pudo mover "%s" a la papelera.</translation>
    </message>
    <message id="20073">
        <source>The folder "%s" stays where it is: an interrupted encryption of "%s" inside it has not been finished yet.</source>
        <translation>La carpeta "%s" se queda donde está: un cifrado interrumpido de "%s" dentro de ella aún no ha terminado.</translation>
    </message>
    <message id="20074">
        <source>The name "%s" still belongs to an interrupted encryption whose file is gone; choose another name.</source>
        <translation>El nombre "%s" todavía pertenece a un cifrado interrumpido cuyo archivo ya no existe; elija otro nombre.</translation>
    </message>
    <message id="20075">
        <source>"%s" could not be renamed: %s. It could not take its name back either and is now named "%s".</source>
        <translation>No se pudo cambiar el nombre de "%s": %s. Tampoco pudo recuperar su nombre y ahora se llama "%s".</translation>
    </message>
    <message id="20091">
        <source>%s KB</source>
        <translation>%s KB</translation>
    </message>
    <message id="20100">
        <source>"%s" stays where it is: its path holds a name that is not valid text (shown with "�"), and the trash could take another item that looks the same instead.</source>
        <translation>"%s" se queda donde está: su ruta contiene un nombre que no es texto válido (se muestra con "�") y la papelera podría llevarse en su lugar otro elemento que se ve igual.</translation>
    </message>
    <message id="20101">
        <source>"%s" is not moved to the trash: it is, or holds, a file decrypted during this session that is still unencrypted, and it would stay readable there. Encrypt it first.</source>
        <translation>"%s" no se mueve a la papelera: es o contiene un archivo descifrado durante esta sesión que sigue sin cifrar, y allí quedaría legible. Cífrelo primero.</translation>
    </message>
    <message id="20103">
        <source>The new name still holds "�", which stands for characters of the old name that are not valid text; type the name without it.</source>
        <translation>El nuevo nombre todavía contiene "�", que representa caracteres del nombre anterior que no son texto válido; escriba el nombre sin él.</translation>
    </message>
    <message id="20104">
        <source>"%s" cannot be used: "�" stands for characters of a name that are not valid text, so the folder meant is not certain. Open the folder from the file list, or give it a new name there.</source>
        <translation>No se puede usar "%s": "�" representa caracteres de un nombre que no son texto válido, así que no es seguro a qué carpeta se refiere. Abra la carpeta desde la lista de archivos o cámbiele el nombre allí.</translation>
    </message>
    <message id="20110">
        <source>The program's own files in "%s" (the program, its libraries and its data folder) were left as they are.</source>
        <translation>Los archivos propios del programa en "%s" (el programa, sus bibliotecas y su carpeta de datos) se dejaron como estaban.</translation>
    </message>
    <message id="20111">
        <source>The program's own files stay where they are and are not moved to the trash: %s</source>
        <translation>Los archivos propios del programa se quedan donde están y no se mueven a la papelera: %s</translation>
    </message>
    <message id="20112">
        <source>"%s" stays where it is: no trash folder can be used for it, neither on its device nor in your home folder.</source>
        <translation>"%s" se queda donde está: no se puede usar ninguna papelera para él, ni en su dispositivo ni en su carpeta personal.</translation>
    </message>
    <message id="21000">
        <source>About Quillmere Vaultion Mobile</source>
        <translation>Acerca de Quillmere Vaultion Mobile</translation>
    </message>
    <message id="21001">
        <source>Quillmere Vaultion Mobile </source>
        <translation>Quillmere Vaultion Mobile </translation>
    </message>
    <message id="21002">
        <source>Encryption for removable storage. Provided without warranty of any kind.</source>
        <translation>Cifrado para soportes extraíbles. Sin garantía de ningún tipo.</translation>
    </message>
    <message id="21003">
        <source>Version %s</source>
        <translation>Versión %s</translation>
    </message>
    <message id="21040">
        <source>Login</source>
        <translation>Inicio de sesión</translation>
    </message>
    <message id="21041">
        <source>Options</source>
        <translation>Opciones</translation>
    </message>
    <message id="21042">
        <source>Client dialog holder</source>
        <translation>Contenedor de la página del diálogo</translation>
    </message>
    <message id="21050">
        <source>Your password opens your personal key set. With any other password you are logged in as guest.</source>
        <translation>Su contraseña abre su conjunto de claves personal. Con cualquier otra contraseña iniciará sesión como invitado.</translation>
    </message>
    <message id="21051">
        <source>Password:</source>
        <translation>Contraseña:</translation>
    </message>
    <message id="21060">
        <source>Pick your user name to open your key set, or type any other password to log in as guest.</source>
        <translation>Elija su nombre de usuario para abrir su conjunto de claves o escriba cualquier otra contraseña para iniciar sesión como invitado.</translation>
    </message>
    <message id="21061">
        <source>User name:</source>
        <translation>Nombre de usuario:</translation>
    </message>
    <message id="21062">
        <source>Password:</source>
        <translation>Contraseña:</translation>
    </message>
    <message id="21340">
        <source>Settings</source>
        <translation>Configuración</translation>
    </message>
    <message id="21341">
        <source>Encryption type</source>
        <translation>Tipo de cifrado</translation>
    </message>
    <message id="21342">
        <source>Common encryption</source>
        <translation>Cifrado común</translation>
    </message>
    <message id="21343">
        <source>Group encryption</source>
        <translation>Cifrado de grupo</translation>
    </message>
    <message id="21344">
        <source>Individual encryption</source>
        <translation>Cifrado individual</translation>
    </message>
    <message id="21380">
        <source>Vaultion Mobile user authentication</source>
        <translation>Autenticación de usuario de Vaultion Mobile</translation>
    </message>
    <message id="21381">
        <source>Please select your user name and enter your Vaultion Mobile password:</source>
        <translation>Seleccione su nombre de usuario e introduzca su contraseña de Vaultion Mobile:</translation>
    </message>
    <message id="21382">
        <source>User name:</source>
        <translation>Nombre de usuario:</translation>
    </message>
    <message id="21383">
        <source>Password:</source>
        <translation>Contraseña:</translation>
    </message>
    <message id="21384">
        <source>This dialog helps you to identify yourself as Vaultion Mobile user to be granted access to the corporate encryption keys.

You can skip the authorization by pressing Cancel, but in this case your data will be encrypted with mobile key only.</source>
        <translation>Este cuadro de diálogo le permite identificarse como usuario de Vaultion Mobile para obtener acceso a las claves de cifrado corporativas.

Puede omitir la autorización pulsando Cancelar, pero en ese caso sus datos se cifrarán solo con la clave móvil.</translation>
    </message>
    <message id="21390">
        <source>Quillmere - Vaultion Mobile</source>
        <translation>Quillmere - Vaultion Mobile</translation>
    </message>
    <message id="21391">
        <source>Please enter your password or create new one:</source>
        <translation>Introduzca su contraseña o cree una nueva:</translation>
    </message>
    <message id="57344">
        <source>Vaultion Mobile</source>
        <translation>Vaultion Mobile</translation>
    </message>
    <message id="59137">
        <source>CAP</source>
        <translation>MAY</translation>
    </message>
    <message id="59138">
        <source>NUM</source>
        <translation>NÚM</translation>
    </message>
    <message id="59139">
        <source>SCRL</source>
        <translation>DES</translation>
    </message>
</context>
</TS>
